#include "measures/centroid.hpp"

#include <cmath>

namespace tonguescan {

namespace {

constexpr double pi = 3.14159265358979323846;
constexpr double rad_per_deg = pi / 180.0;

// Longitude in [-180, 180), with -0 made 0 so that the text form is stable.
double normal_lon(double lon_deg) {
  double lon = std::remainder(lon_deg, 360.0);
  if (lon >= 180.0) lon -= 360.0;
  if (lon < -180.0) lon += 360.0;
  return lon == 0.0 ? 0.0 : lon;
}

}  // namespace

Direction direction_of(const std::array<double, 3>& m) {
  return {normal_lon(std::atan2(m[1], m[0]) / rad_per_deg), std::atan2(m[2], std::hypot(m[0], m[1])) / rad_per_deg};
}

}  // namespace tonguescan
