#pragma once
// The data type code from a constants file.

namespace tonguescan {

// dattyp = the int scalar "dattyp" of an open constants file. ierr = 0, or
// the failing status (dattyp then unchanged). No message; the file stays
// open. The option word is neither read nor changed: under its fatal bit a
// failed call ends the process.
void getdattyp(int file_id, int& dattyp, int& ierr);

}  // namespace tonguescan
