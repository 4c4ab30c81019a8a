#pragma once
// Writing the start date into a file.

#include <span>

namespace tonguescan {

// Defines the int scalars "starty", "startm", "startd", "starth", "starts"
// in an open, writable file in data mode that holds none of them, writes
// start_date[0..4] into them and flushes the file (the flush status lands in
// ierr). On success the file is back in data mode; ierr is 0 unless the
// flush failed. When the redefine, a definition (for example the file
// already holds "starty"), the end of definition or a write fails:
// "ERROR: An error occurred while attempting to write the starting-time in
// subroutine putstart.", the file is closed (file_id no longer valid),
// ierr = the failing status. The option word is saved, set to 2 and
// restored (before the close on the failure path).
void putstart(int file_id, std::span<const int, 5> start_date, int& ierr);

}  // namespace tonguescan
