#pragma once
// Reading one time slice of a variable by its time value.

#include <span>
#include <string_view>

namespace tonguescan {

// Reads the slice of var_name (trailing blanks ignored) at time time_value
// from an open data file whose variable lies on x, y, z (level) and time, as
// putdef and putdat write it.
// - The time index is the last index whose stored "time" value equals
//   time_value exactly (32-bit float equality: +0 == -0, NaN equals
//   nothing). A stored value that cannot be read never matches.
// - level 0 reads all levels: nx * ny * nz values; level k in 1..nz reads
//   level k only: nx * ny values. x fastest, then y, then level.
// ierr = 0 on success. Failures, in the order they are tested:
//   getdef fails: "*ERROR* in getdef in getdat", ierr 1 (getdef has printed
//     its own message and closed the file);
//   variable look-up: "*ERROR* in ncvid in getdat", ierr 1;
//   "time" dimension look-up: "*ERROR* didtim in getdat", ierr 10;
//   its length: "*ERROR* in ncdinq in getdat", ierr 10;
//   "time" variable look-up: "*ERROR* in ncvid for time in getdat", ierr 10;
//   a stored time that cannot be read: "*ERROR* in ncvgt1 in getdat", the
//     lookup goes on (ierr not set);
//   no stored time equals time_value: "Error: Unknown time in getdat", ierr 2
//     (tested before the level);
//   level below 0 or above nz: no message, ierr 3;
//   data holds fewer values than the slice: "*ERROR*: caller array too small
//     in getdat", ierr 11;
//   the slice read: "*ERROR* in ncvgt in getdat", ierr 10.
// data is written only by a successful slice read. Apart from a getdef
// failure the file stays open. The option word is set to 2 and not restored.
void getdat(int file_id, std::string_view var_name, float time_value, int level, std::span<float> data, int& ierr);

}  // namespace tonguescan
