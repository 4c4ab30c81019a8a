#pragma once
// Reading the start date of a file.

#include <span>

namespace tonguescan {

// start_date = the int scalars "starty", "startm", "startd", "starth" and,
// when the file has a variable of that name, "starts" (0 otherwise), of an
// open file. ierr = 0 on success. Failures (the file stays open):
// - no "starty": no message, ierr = the look-up status, start_date unchanged;
// - any later look-up or read fails: "ERROR: An error occurred while
//   attempting to read the starting-time in subroutine putstart.", ierr =
//   the failing status; the entries read before it stay.
// Every variable of the file is searched for "starts" (no cap). The option
// word is saved, set to 2 and restored.
void getstart(int file_id, std::span<int, 5> start_date, int& ierr);

}  // namespace tonguescan
