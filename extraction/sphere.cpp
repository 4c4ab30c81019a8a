/*
 * Converts between longitude-latitude in degrees and Cartesian unit vectors, and measures and
 * interpolates along great circles on those vectors. A distance is the angle between two vectors
 * times the radius, so longitudes 360 degrees apart name the same point.
 */
#include "extraction/sphere.hpp"

#include <cmath>
#include <numbers>

#include "geometry/constants.hpp"

namespace tonguescan::extraction {
namespace {
constexpr double deg = std::numbers::pi / 180.0;
}

double earth_radius_km_double() { return static_cast<double>(earth_radius_km); }

Vec3 unit_vector(double lon_deg, double lat_deg) {
  double la = lat_deg * deg, lo = lon_deg * deg;
  return {std::cos(la) * std::cos(lo), std::cos(la) * std::sin(lo), std::sin(la)};
}

// Both angles depend only on ratios of components, so v need not have exactly unit length.
void lon_lat_of(const Vec3& v, double& lon_deg, double& lat_deg) {
  lon_deg = std::atan2(v[1], v[0]) / deg;
  lat_deg = std::atan2(v[2], std::hypot(v[0], v[1])) / deg;
}

double angle_rad(const Vec3& a, const Vec3& b) {
  // atan2 of |a x b| and a . b keeps its accuracy for tiny angles.
  Vec3 c{a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
  return std::atan2(std::sqrt(c[0] * c[0] + c[1] * c[1] + c[2] * c[2]), a[0] * b[0] + a[1] * b[1] + a[2] * b[2]);
}

double great_circle_km(double lon1, double lat1, double lon2, double lat2) {
  return angle_rad(unit_vector(lon1, lat1), unit_vector(lon2, lat2)) * earth_radius_km_double();
}

Vec3 slerp(const Vec3& a, const Vec3& b, double f) {
  double w = angle_rad(a, b);
  // For nearly coincident points sin(w) approaches zero and the weights below would divide by it,
  // so the straight chord is used instead.
  if (w < 1e-12) return {a[0] + f * (b[0] - a[0]), a[1] + f * (b[1] - a[1]), a[2] + f * (b[2] - a[2])};
  double s = std::sin(w);
  double ka = std::sin((1.0 - f) * w) / s, kb = std::sin(f * w) / s;
  return {ka * a[0] + kb * b[0], ka * a[1] + kb * b[1], ka * a[2] + kb * b[2]};
}

}  // namespace tonguescan::extraction
