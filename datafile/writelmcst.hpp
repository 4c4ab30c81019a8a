#pragma once
// Storing grid and model constants in an open data file itself, as global
// attributes, with the start date as four integer variables.

#include <span>

namespace tonguescan {

// Into an open data file in data mode:
// - defines the int scalars "starty", "startm", "startd", "starth" and
//   writes start_date[0..3] into them (start_date[4], if any, is not used);
// - writes the global attributes, one value each, in this order: "nx", "ny",
//   "nz" (int); "pollon", "pollat", "lonmin", "lonmax", "latmin", "latmax",
//   "dellon", "dellat" (float, stored unchanged); "dattyp", "datver",
//   "cstver" (int); "psref", "tstar", "tbeta", "pintf", "p0top" (float).
// The file is left open in data mode. Nothing is returned and no status is
// tested: a failing call is handled by the option word in force (at its
// start value it ends the process); a start variable whose definition failed
// (it exists already, say) is not written, the attributes still are.
// start_date must hold at least 4 values; otherwise "*ERROR*: caller array
// too small in writelmcst" is printed and nothing is done.
void writelmcst(int file_id, int nx, int ny, int nz, float pollon, float pollat, float lonmin, float lonmax,
                float latmin, float latmax, float dellon, float dellat, int dattyp, int datver, int cstver, float psref,
                float tstar, float tbeta, float pintf, float p0top, std::span<const int> start_date);

}  // namespace tonguescan
