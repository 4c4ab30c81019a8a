#pragma once
// Writing one time slice of a variable.

#include <span>
#include <string_view>

namespace tonguescan {

// Writes data as the slice of var_name (trailing blanks ignored) at the time
// time_value, into an open, writable data file in data mode whose variable
// was defined by putdef (x, y, z, time):
// - the time index is the last index whose stored "time" value equals
//   time_value exactly (float equality: +0 == -0, NaN equals nothing); when
//   there is none, time_value is appended to "time" as a new index (call
//   order, not sorted);
// - level 0 writes all levels: data holds nx * ny * nz values; level k > 0
//   writes level k only: nx * ny values. x fastest, then y, then z.
// ierr = the status of the slice write (0 = success); a data span shorter
// than the slice, or a level beyond the variable, fails there with its
// message (after a new time has already been appended).
// The other steps report and go on, never reaching ierr:
//   "*ERROR* in getdef in putdat", "*ERROR* in ncvid in putdat",
//   "*ERROR* did(4) in putdat", "*ERROR* in ncdinq in putdat",
//   "*ERROR* in ncvgt1 in putdat" (that index is then not compared),
//   "*ERROR* in ncvpt1 in putdat", "*ERROR* in ncsnc in putdat";
// the slice write: "*ERROR* in ncvpt in putdat - Put data on NetCDF file".
// After a failed getdef the file is closed (by getdef) and the later steps
// fail too. putdat itself never closes the file. The option word is set to
// 2 and not restored.
void putdat(int file_id, std::string_view var_name, float time_value, int level, std::span<const float> data,
            int& ierr);

}  // namespace tonguescan
