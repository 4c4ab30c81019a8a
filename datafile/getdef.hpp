#pragma once
// Looking up a variable of a data file: its shape and attributes.

#include <span>
#include <string_view>

namespace tonguescan {

// Reads the definition of var_name (trailing blanks ignored) from an open
// data file, the inverse of putdef:
// - ndim: the variable's number of axes;
// - dim_sizes[0..ndim-1]: the axis lengths, x first; for the time axis the
//   number of time slices written so far; later entries are left as they are;
// - var_min, var_max, stag[0..min(ndim,3)-1]: "<letter>min", "<letter>max",
//   "<letter>stag" of x, y, z; missing_value: "missing_data".
// Attributes of another numeric type are converted to float (their first
// value). ierr = 0 on success; nothing in the file changes.
// Failures (the file is then closed, the caller's file_id is invalid):
// - variable not found: "*ERROR*: The selected variable could not be found in
//   the file by getcdf.", ierr = the look-up status;
// - variable not float: "*ERROR*: An error occurred while attempting to read
//   the data file in subroutine getcdf.", ierr = 1;
// - more than 4 axes: "*ERROR*: When calling getcdf, the number of variable
//   dimensions must be less or equal 4.", ierr = 1;
// - any other failing netCDF call (an attribute missing, ...): the "read the
//   data file" message, ierr = the failing status.
// The option word is saved, set to 2 and restored (before the close on a
// failure path).
void getdef(int file_id, std::string_view var_name, int& ndim, float& missing_value, std::span<int, 4> dim_sizes,
            std::span<float, 4> var_min, std::span<float, 4> var_max, std::span<float, 4> stag, int& ierr);

}  // namespace tonguescan
