#pragma once
// The size of coordinate that the fast path's error arguments are written
// for. Real contours are far inside it: latitudes lie in [-90, 90], so the
// polar plane (r = 90 - latitude) stays within 180 of the pole, and
// longitudes of either convention within 360. Callers may pass anything
// finite; a coordinate beyond the bound only takes away the shortcuts that
// rely on it, never the answer.

#include <cmath>

namespace tonguescan {

// Why 1000.
// 1. Polar plane: a strided step of the point walk passes at least 0.05
//    from the test point (the raster's argument, step 3, in
//    geometry/contour_index.hpp). Two vectors of length at most
//    2 sqrt(2) 1000 < 2829 (point and contour both within the bound) that
//    straddle a point 0.05 from their chord have |sin| >= 0.05 / 2829
//    > 1.7e-5, so sin^2 > 2.9e-10: clear of the winding count's
//    nearly-through guard (1.1e-10) and far above the 2u = 1.2e-7 error of
//    the float sine, whose sign therefore holds.
// 2. Longitude and latitude: the base-length shortcut decides sdis < 1500 km
//    from double unit vectors where the true distance is 10 km away from
//    1500. Up to 1000 degrees, rounding the float argument deg_to_rad * lat
//    (relative 6e-8 of at most 17.5 rad) moves an angle by 1.1e-6 rad, 7 m,
//    and the float difference of two longitudes by half an ulp of 2000,
//    6.1e-5 degrees, 7 m: far inside the 10 km.
inline constexpr float ordinary_coordinate_limit = 1000.0f;

inline bool is_ordinary(float v) { return fabsf(v) <= ordinary_coordinate_limit; }  // false for NaN

// True when entries 1..n of every given array are ordinary.
inline bool ordinary_coordinates(const float* a, const float* b, int n) {
  for (int k = 1; k <= n; ++k) {
    if (!is_ordinary(a[k]) || !is_ordinary(b[k])) return false;
  }
  return true;
}

}  // namespace tonguescan
