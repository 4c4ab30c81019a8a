#pragma once
// Writing the time axis of a data file as a whole.

#include <span>

namespace tonguescan {

// Writes time_values[0..time_count-1] at time indices 1..time_count of the
// "time" variable of a data file open for writing, in data mode. Indices
// beyond the current number of stored times L lengthen the time axis (for
// every variable on it). Before writing it prints
//   "Warning: puttimes is extending times-array" when time_count > L,
//   "Warning: puttimes does not cover range of times-array" when
//   time_count < L (indices above time_count keep their values),
// and nothing when they are equal. ierr = 0 on success.
// Failures (no message of its own):
// - time_values holds fewer than time_count values: "*ERROR*: caller array
//   too small in puttimes", nothing written, ierr = 11;
// - the "time" variable or dimension is missing: ierr = the failing status,
//   nothing written;
// - a write fails: ierr = its status; the indices before it stay written.
// The option word is neither read nor changed: under its fatal bit a failed
// call ends the process.
void puttimes(int file_id, std::span<const float> time_values, int time_count, int& ierr);

}  // namespace tonguescan
