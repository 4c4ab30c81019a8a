#pragma once
// Defining one variable and writing it whole in the same call.

#include <span>
#include <string_view>

namespace tonguescan {

// Adds the float variable var_name (trailing blanks dropped) with ndim (0 to
// 4) axes to an open, writable data file in data mode and writes data (all
// dim_sizes[0] * ... * dim_sizes[ndim-1] values, x fastest) into it.
// Layout, which differs from putdef's:
// - every axis i = 1..ndim, letters x, y, z, t, reuses the first existing
//   dimension whose name begins with "dim<letter>" and whose length equals
//   dim_sizes[i-1], or else gets a new dimension "dim<letter>_<var_name>"
//   (cut at 20 characters) of that length (0 makes it the unlimited
//   dimension). Dimensions made by this call are not reused within it. The
//   fourth axis is an axis like the others: no "time" dimension or variable;
// - attributes (float, one value each), for the axes up to z: "xstag",
//   "xmin", "xmax", then y, then z (stag, var_min, var_max [i-1]), then
//   "missing_data" = missing_value.
// On success the file is back in data mode and flushed; ierr = the flush
// status (the file stays open even when the flush failed).
// Failures:
// - ndim > 4: "ERROR: When calling putcdf, the number of variable
//   dimensions must be less or equal 4.", nothing defined, the file closed,
//   ierr 1;
// - data holds fewer values than the variable: "*ERROR*: caller array too
//   small in putcdf", nothing defined, the file open, ierr 11;
// - a failing redefine, dimension, variable, attribute, end of definition
//   or data write (for example the name is already in use, or ndim < 0):
//   "ERROR: An error occurred while attempting to write the data file in
//   subroutine putcdf.", the file closed, ierr = the failing status.
// The dimension table holds every dimension of the file. The option word is
// saved, set to 2 and restored (before the close on a failure path).
void putcdf(int file_id, std::string_view var_name, int ndim, float missing_value, std::span<const int, 4> dim_sizes,
            std::span<const float, 3> var_min, std::span<const float, 3> var_max, std::span<const float, 3> stag,
            std::span<const float> data, int& ierr);

}  // namespace tonguescan
