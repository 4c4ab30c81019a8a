#pragma once
// Adding the constants-file layout to a file that already exists.

#include <span>
#include <string_view>

namespace tonguescan {

// The arguments and layout of wricst (wricst.hpp), written into the existing
// file named by the first 80 characters of filename (up to its last
// character that is neither blank nor NUL), opened for writing with cdfwopn:
// dimensions "nx", "ny", "nz", the four coefficient arrays and the sixteen
// scalars, with the values of wricst except that "pollat", "latmin" and
// "latmax" are entry 14, 5 and 3 divided by 1000 with no limit to [-90, 90].
// aklev, bklev, aklay, bklay need entry 9 values each (a shorter one is not
// written).
// No status is returned. The statuses of the definitions are not tested (a
// file that already holds "nx", say, keeps what it has; a variable whose
// definition failed is not written and its write counts as failed); of the
// writes only the last ("cstver") is. Messages, each on a line of its own:
//   "ERROR opening netCDF-file " followed by the 80-character name field,
//     trailing blanks included (nothing else is done);
//   "ERROR switching to netCDF redefine mode";
//   "ERROR exiting define mode";
//   "ERROR adding cst-date as global variables" (the "cstver" write failed);
//   "ERROR closing netCDF file".
// After a successful open the file is closed on every path, failures
// included. The option word is set to 2 by the open and not restored.
void globcst(std::string_view filename, std::span<const int, 14> grid_record, std::span<const float> aklev,
             std::span<const float> bklev, std::span<const float> aklay, std::span<const float> bklay,
             std::span<const int, 5> start_date);

}  // namespace tonguescan
