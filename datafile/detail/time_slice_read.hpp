#pragma once
// The common steps of the readers of a block at one time value (getdat,
// getsdat): which variable, which time index, and whether the caller's
// array holds the block. Internal to the library.

#include <array>
#include <cstddef>
#include <span>
#include <string_view>

#include "datafile/detail/nc_ops.hpp"
#include "datafile/detail/time_lookup.hpp"

namespace tonguescan::detail {

struct TimeSlice {
  int ndim = 0;                    // the variable's number of axes (getdef)
  std::array<int, 4> dim_sizes{};  // its axis lengths, x first (getdef)
  nc::VarNum var{0};
  TimeLookup time;  // time.index: the last index whose stored time equals the request
};

enum class TimeSliceFound { yes, failed, unknown_time };

// getdef of name, then the look-ups of the variable, of the "time" dimension,
// its length and the "time" variable, then the time lookup of time_value.
// routine names the reader in its messages. A failed step prints its line
// and sets ierr, in this order:
//   getdef fails: "*ERROR* in getdef in getdat" (the same text for every
//     reader; getdef has printed its own message and closed the file), ierr 1;
//   variable look-up: "*ERROR* in ncvid in <routine>", ierr 1;
//   "time" dimension: "*ERROR* didtim in <routine>", ierr 10;
//   its length: "*ERROR* in ncdinq in <routine>", ierr 10;
//   "time" variable: "*ERROR* in ncvid for time in <routine>", ierr 10;
//   no stored time equals time_value: "Error: Unknown time in <routine>",
//     ierr 2, the result unknown_time (slice.time says what was read).
// A stored time that cannot be read prints "*ERROR* in ncvgt1 in <routine>"
// and never matches. On yes ierr is 0. The option word is left alone.
TimeSliceFound find_time_slice(int file_id, std::string_view name, float time_value, std::string_view routine,
                               TimeSlice& slice, int& ierr);

// Whether an array of room values holds the block of these counts over the
// variable's own axes (the first slice.ndim counts, at most 4). If not:
// "*ERROR*: caller array too small in <routine>", ierr 11.
bool slice_fits(const TimeSlice& slice, std::span<const int, 4> counts, std::size_t room, std::string_view routine,
                int& ierr);

}  // namespace tonguescan::detail
