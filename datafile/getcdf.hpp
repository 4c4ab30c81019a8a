#pragma once
// Reading one variable whole: every axis, every time, with its shape and
// attributes.

#include <span>

#include "datafile/text_field.hpp"

namespace tonguescan {

// Looks var_name up (trailing blanks ignored) in an open data file and reads:
// - var_name: on return the name as stored, blank-padded;
// - ndim (0 to 4) and dim_sizes[0..ndim-1]: the axis lengths, x first (for
//   an unlimited axis the number of records written so far); later entries
//   are left as they are;
// - stag, var_min, var_max [0..min(ndim,3)-1]: "<l>stag", "<l>min", "<l>max"
//   for l = x, y, z; missing_value: "missing_data";
// - data: all dim_sizes[0] * ... * dim_sizes[ndim-1] values, x fastest.
// ierr = 0 on success; the file stays open and unchanged.
// Failures (the file is then closed and file_id no longer valid, except
// for a caller array too small):
// - variable not found: "ERROR: The selected variable could not be found in
//   the file by getcdf.", ierr = the look-up status;
// - more than 4 axes: "ERROR: When calling getcdf, the number of variable
//   dimensions must be less or equal 4.", ierr 1, dim_sizes untouched;
// - the file, a dimension or the variable cannot be inquired, the variable
//   is not float (ierr 1), an attribute is missing, the data read fails:
//   "ERROR: An error occurred while attempting to read the data file in
//   subroutine getcdf.", ierr = the failing status or 1;
// - data holds fewer values than the variable: "*ERROR*: caller array too
//   small in getcdf", ierr 11, everything but data filled in; the file
//   stays open for a second try.
// The dimension table holds every dimension of the file. The option word is
// saved, set to 2 and restored (before the close on a failure path).
void getcdf(int file_id, TextField var_name, int& ndim, float& missing_value, std::span<int, 4> dim_sizes,
            std::span<float, 3> var_min, std::span<float, 3> var_max, std::span<float, 3> stag, std::span<float> data,
            int& ierr);

}  // namespace tonguescan
