#pragma once
// The grid spacing from a constants file.

namespace tonguescan {

// dellon, dellat = the float scalars "dellon", "dellat" of an open constants
// file (degrees). Both are looked up before either is read. ierr = 0, or the
// first failing status; outputs not yet read are left unchanged. No message;
// the file stays open. The option word is neither read nor changed: under
// its fatal bit a failed call ends the process.
void getgrid(int file_id, float& dellon, float& dellat, int& ierr);

}  // namespace tonguescan
