#pragma once
// Defining a variable of a data file.

#include <span>
#include <string_view>

namespace tonguescan {

// Adds the float variable var_name (trailing blanks dropped) with ndim axes
// to an open, writable data file in data mode:
// - axes 1..min(ndim, 3) are x, y, z with lengths dim_sizes[0..2]; each
//   reuses the first existing dimension whose name starts with "dim<letter>"
//   and whose length is equal, or else gets a new dimension
//   "dim<letter>_<var_name>" (cut at 20 characters). Dimensions made by this
//   call are not reused within it, so x and y never share one;
// - ndim == 4 adds the unlimited "time" axis: in a file of at most 3
//   dimensions the "time" dimension and the float variable "time" are
//   created, otherwise the existing ones are used;
// - attributes (float, one value each): xmin, xmax, xstag, ymin, ymax,
//   ystag, zmin, zmax, zstag as far as the axes go (var_min, var_max,
//   stag[i-1] for axis i), then missing_data = missing_value.
// dim_sizes[3] and the fourth entries of var_min, var_max, stag are unused.
// On success the file is back in data mode and flushed; ierr = the flush
// status (the file stays open even when the flush failed).
// Failures (the file is then closed, the caller's file_id is invalid):
// - ndim > 4: "*ERROR*: When calling putcdf, the number of variable
//   dimensions must be less or equal 4.", ierr = 10, nothing defined;
// - any failing netCDF call (name already in use, no "time" in a file of
//   more than 3 dimensions, ndim < 0, ...): "*ERROR*: An error occurred while
//   attempting to write the data file in subroutine putcdf.", ierr = the
//   failing status.
// The option word is saved, set to 2 and restored (before the close on a
// failure path).
void putdef(int file_id, std::string_view var_name, int ndim, float missing_value, std::span<const int, 4> dim_sizes,
            std::span<const float, 4> var_min, std::span<const float, 4> var_max, std::span<const float, 4> stag,
            int& ierr);

}  // namespace tonguescan
