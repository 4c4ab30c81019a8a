/*
 * Turns a closed contour into one whose points lie at equal distances along the sphere. The points
 * become unit vectors, and a running sum of arc lengths gives the total, which fixes the point
 * count. A single forward walk then finds the arc under each new position and interpolates on it.
 */
#include "extraction/resample.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "extraction/sphere.hpp"

namespace tonguescan::extraction {

TooManyPoints::TooManyPoints(double n, long most)
    : std::length_error([&] {
        char text[160];
        // Whole numbers as such; beyond what a double counts exactly, three digits.
        if (n < 1e15)
          std::snprintf(text, sizeof text, "%.0f points, more than the %ld a run can hold", n, most);
        else
          std::snprintf(text, sizeof text, "%.3g points, more than the %ld a run can hold", n, most);
        return std::string(text);
      }()),
      points(n) {}

ClosedLine resample_closed(const ClosedLine& line, double spacing_km, long most_points) {
  const std::size_t n = line.size();
  ClosedLine out;
  out.winding_deg = line.winding_deg;
  if (n < 2) return line;
  std::vector<Vec3> v(n + 1);
  for (std::size_t k = 0; k < n; ++k) v[k] = unit_vector(line.lon[k], line.lat[k]);
  v[n] = v[0];
  std::vector<double> cum(n + 1, 0.0);
  for (std::size_t k = 1; k <= n; ++k) cum[k] = cum[k - 1] + angle_rad(v[k - 1], v[k]) * earth_radius_km_double();
  const double total = cum[n];
  // Compared as a double: a tiny spacing gives a count beyond any long.
  const double wanted = total / spacing_km;
  // The negated test also throws on NaN, and it runs before lround, whose result is unspecified
  // beyond a long.
  if (!(wanted <= static_cast<double>(most_points) + 0.5)) throw TooManyPoints(wanted, most_points);
  // A 100 km line at 75 km spacing wants 1.33 points, gets 3, and the step becomes 33.3 km.
  const long count = std::max(3L, std::lround(wanted));
  const double step = total / static_cast<double>(count);
  std::size_t seg = 0;
  for (long p = 0; p < count; ++p) {
    double s = step * static_cast<double>(p);
    while (seg + 1 < n && cum[seg + 1] <= s) ++seg;
    double len = cum[seg + 1] - cum[seg];
    // A repeated input point can give an arc of length zero, which must not be divided by.
    double f = len > 0.0 ? (s - cum[seg]) / len : 0.0;
    Vec3 q = slerp(v[seg], v[seg + 1], std::clamp(f, 0.0, 1.0));
    double lon, lat;
    lon_lat_of(q, lon, lat);
    // Copied from the input, since the trip through a unit vector can change the last digits.
    if (p == 0) lon = line.lon[0], lat = line.lat[0];
    out.lon.push_back(lon);
    out.lat.push_back(lat);
  }
  return out;
}

}  // namespace tonguescan::extraction
