#pragma once
// The library's messages, for its own routines: see datafile/message.hpp.

#include "datafile/message.hpp"
