#pragma once
// Reading the time axis of a data file.

#include <span>

namespace tonguescan {

// Reads every stored value of the "time" variable: time_values[i-1] holds
// the value of time index i, time_count their number (0 for a file with no
// time slice yet, time_values then untouched). ierr = 0 on success.
// Failures (no message):
// - the "time" dimension or variable is missing, or a read fails:
//   time_count = 1, time_values[0] = 0.0 (when time_values has room for
//   it), values read before the failure into time_values[1..] stay,
//   ierr = the failing status;
// - time_values holds fewer values than the file: "*ERROR*: caller array
//   too small in gettimes", time_count = the number of stored times,
//   time_values untouched, ierr = 11.
// The file stays open. The option word is saved, set to 2 and restored,
// also after a failure.
void gettimes(int file_id, std::span<float> time_values, int& time_count, int& ierr);

}  // namespace tonguescan
