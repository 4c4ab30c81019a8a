#pragma once
// The time lookup of the slice routines (getdat, getsdat, putdat): which
// time index holds a requested time value.

#include <string_view>

#include "datafile/detail/nc_ops.hpp"

namespace tonguescan {

struct TimeLookup {
  int index = 0;           // last index whose stored value equals the request; 0 when none does
  bool any_read = false;   // at least one stored value could be read
  float last_read = 0.0f;  // the last stored value read (meaningful when any_read)
};

// Reads the stored values 1..stored_times of time_var, one call each, in
// increasing order without early exit, and compares each with time_value as
// 32-bit floats (no tolerance; +0 equals -0; NaN equals nothing). A value
// whose read fails prints read_failure_message and never matches; the scan
// goes on with the next index.
TimeLookup find_time_index(int file_id, nc::VarNum time_var, int stored_times, float time_value,
                           std::string_view read_failure_message);

}  // namespace tonguescan
