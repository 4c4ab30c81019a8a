#pragma once
// The data-file library in one include. Each header below can also be
// included on its own.

#include "datafile/cpp_entry_points.hpp"
#include "datafile/getdef.hpp"
#include "datafile/lifecycle.hpp"
#include "datafile/putdat.hpp"
#include "datafile/putdef.hpp"
#include "datafile/text_field.hpp"
#include "datafile/wricst.hpp"
