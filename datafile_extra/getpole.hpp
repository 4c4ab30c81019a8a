#pragma once
// The pole position from a constants file.

namespace tonguescan {

// pollon, pollat = the float scalars "pollon", "pollat" of an open constants
// file (degrees). Both are looked up before either is read. ierr = 0, or the
// first failing status; outputs not yet read are left unchanged. No message;
// the file stays open. The option word is neither read nor changed: under
// its fatal bit a failed call ends the process.
void getpole(int file_id, float& pollon, float& pollat, int& ierr);

}  // namespace tonguescan
