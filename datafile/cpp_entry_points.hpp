#pragma once
// The explicit-length entry points for C and Fortran callers; declared in
// the C header, which C++ callers may include under this name too.

#include "datafile/datafile.h"
