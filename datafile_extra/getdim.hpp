#pragma once
// The axis lengths of one variable.

#include <string_view>

namespace tonguescan {

// x_size, y_size, z_size = the lengths of the first, second and third axis
// (fastest first) of the float variable var_name (trailing blanks ignored)
// of an open data file; for an axis the variable does not have (fewer than
// three axes) the size is 1. ierr = 0 on success; the file stays open.
// Failures (the file is then closed and file_id no longer valid):
// - the file, a dimension or the variable cannot be inquired, the variable
//   is not float (ierr 1) or lies on more than four axes (ierr 1):
//   "*ERROR*: An error occurred while attempting to read the data file in
//   subroutine getcdf.", ierr = the failing status or 1;
// - variable not found: "*ERROR*: The selected variable could not be found
//   in the file by getdim.", ierr = the look-up status.
// Sizes are written only on success. The dimension table holds every
// dimension of the file. The option word is saved, set to 2 and restored
// (before the close on a failure path).
void getdim(int file_id, std::string_view var_name, int& x_size, int& y_size, int& z_size, int& ierr);

}  // namespace tonguescan
