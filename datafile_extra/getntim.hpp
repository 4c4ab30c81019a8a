#pragma once
// The number of time slices stored in a data file.

namespace tonguescan {

// time_count = the current length of the "time" dimension; the "time"
// variable must exist too. ierr = 0 on success. When the dimension or the
// variable is missing: time_count = 1, ierr = the failing status, no
// message. The file stays open. The option word is saved, set to 2 and
// restored, also after a failure.
void getntim(int file_id, int& time_count, int& ierr);

}  // namespace tonguescan
