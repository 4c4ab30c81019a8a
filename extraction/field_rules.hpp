#pragma once
// How a field's file is read, where a second reader (the Python package on
// xarray's arrays) must read it the same: which units make an axis a
// longitude or a latitude, when a level asked for is one of the file's, and
// how packed values are unpacked. The reader of the command and the Python
// package both take these from here.
#include <algorithm>
#include <array>
#include <cmath>
#include <string_view>

namespace tonguescan::extraction {

// The units of a longitude and of a latitude coordinate, compared in lower
// case (CF's forms and the abbreviations that files in use carry).
inline constexpr std::array<std::string_view, 6> longitude_units{"degrees_east", "degree_east", "degrees_e",
                                                                 "degree_e",     "degreese",    "degreee"};
inline constexpr std::array<std::string_view, 6> latitude_units{"degrees_north", "degree_north", "degrees_n",
                                                                "degree_n",      "degreesn",     "degreen"};

// Whether a level value of the file is the level asked for: within a
// millionth of its size (of 1 for levels below 1), so that a level written
// as text (850, 1e-3) finds the double the file stores, and two distinct
// levels of a file are never taken for each other.
inline bool same_level(double value, double wanted) {
  return std::fabs(value - wanted) <= 1e-6 * std::max(1.0, std::fabs(wanted));
}

// The value of a packed datum: raw * scale_factor + add_offset in double
// precision, one rounding per operation (no fused multiply-add).
inline double unpacked(double raw, double scale, double offset) { return raw * scale + offset; }

}  // namespace tonguescan::extraction
