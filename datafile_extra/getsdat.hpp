#pragma once
// Reading a box of a variable (runs of x points, y points and levels) at
// one time value.

#include <span>
#include <string_view>

namespace tonguescan {

// Reads the box x_start..x_start+x_count-1, y_start..., z_start... (grid
// indices counted from 1) of var_name (trailing blanks ignored) at time
// time_value from an open data file laid out as putdef writes it. data
// receives x_count * y_count * z_count values, x fastest, then y, then level:
// element (i, j, k) is the value at (x_start+i-1, y_start+j-1, z_start+k-1).
// The time index is found as by getdat (last exact 32-bit match; a stored
// value that cannot be read never matches).
// ierr = 0 on success. Failures, in the order they are tested (numbers on a
// message line follow its text, separated by single blanks; times are
// printed in their shortest exact decimal form):
//   getdef fails: "*ERROR* in getdef in getdat", ierr 1 (file closed by getdef);
//   variable look-up: "*ERROR* in ncvid in getsdat", ierr 1;
//   "time" dimension look-up: "*ERROR* didtim in getsdat", ierr 10;
//   its length: "*ERROR* in ncdinq in getsdat", ierr 10;
//   "time" variable look-up: "*ERROR* in ncvid for time in getsdat", ierr 10;
//   a stored time that cannot be read: "*ERROR* in ncvgt1 in getsdat", the
//     lookup goes on;
//   no stored time equals time_value: "Error: Unknown time in getsdat", then
//     a line holding time_value and the last stored time read (time_value
//     alone when none could be read), ierr 2;
//   x_start + x_count - 1 > nx: "Error: data volume too large in
//     x-direction", then a line "x_start x_count nx", ierr 7;
//   the same along y: "Error: data volume too large in y-direction", ierr 8;
//   along z: "Error: data volume too large in z-direction", ierr 9;
//   data holds fewer values than the box: "*ERROR*: caller array too small
//     in getsdat", ierr 11;
//   the box read (a first index below 1, a negative count, ...): lines
//     "corner x_start y_start z_start", "edgeln x_count y_count z_count",
//     "*ERROR* in ncvgt in getsdat", ierr 10.
// The lower end of the box is not tested before the read. data is written
// only by a successful box read. Apart from a getdef failure the file stays
// open. The option word is set to 2 and not restored.
void getsdat(int file_id, std::string_view var_name, float time_value, int x_start, int y_start, int z_start,
             int x_count, int y_count, int z_count, std::span<float> data, int& ierr);

}  // namespace tonguescan
