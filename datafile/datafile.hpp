#pragma once
// The data-file library in one include: file lifecycle, definitions,
// time-slice write, constants files, and the reading side.
// Each header below can also be included on its own.

#include "datafile/lifecycle.hpp"
#include "datafile/text_field.hpp"
