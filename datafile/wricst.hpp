#pragma once
// Writing the companion constants file of a data file.
//
// Layout: dimensions "nx", "ny", "nz"; float scalars "pollon", "pollat",
// "lonmin", "lonmax", "latmin", "latmax", "dellon", "dellat"; float arrays
// "aklev", "bklev", "aklay", "bklay" on "nz"; int scalars "starty", "startm",
// "startd", "starth", "starts", "dattyp", "datver", "cstver". No attributes.

#include <span>
#include <string_view>

namespace tonguescan {

// grid_record (entries counted from 1 here, stored from index 0):
//   1 nx, 2 ny, 9 nz: dimension lengths (nz 0 makes "nz" unlimited);
//   3 latmax, 4 lonmin, 5 latmin, 6 lonmax, 7 dellon, 8 dellat,
//   13 pollon, 14 pollat: thousandths of a degree, stored as
//   float(entry) / 1000.0f; latmin is limited to >= -90, latmax to <= 90,
//   pollat to <= 90 when entry 14 > 0 and to >= -90 otherwise;
//   10 dattyp, 11 datver, 12 cstver: int codes.
// aklev, bklev, aklay, bklay: entry 9 values each (a shorter span is not
// written). start_date: "starty", "startm", "startd", "starth", "starts".
//
// Creates (overwrites) the file named by the whole of filename without
// trailing blanks, defines, fills and closes it. No status is returned and
// the option word is neither read nor changed: a failing netCDF call is
// handled by the option word in force (at its start value it ends the
// process with exit status 2). When the file cannot be created nothing else
// is attempted.
void wricst(std::string_view filename, std::span<const int, 14> grid_record, std::span<const float> aklev,
            std::span<const float> bklev, std::span<const float> aklay, std::span<const float> bklay,
            std::span<const int, 5> start_date);

}  // namespace tonguescan
