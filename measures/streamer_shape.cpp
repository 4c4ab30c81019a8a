#include "measures/streamer_shape.hpp"

#include <GeographicLib/GeodesicLine.hpp>
#include <GeographicLib/PolygonArea.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "measures/axis_tilt.hpp"
#include "measures/centroid.hpp"
#include "measures/sphere.hpp"

namespace tonguescan {

namespace {

using Vec = std::array<double, 3>;

constexpr double pi = 3.14159265358979323846;
constexpr double rad_per_deg = pi / 180.0;

Vec unit_vector(double lat_deg, double lon_deg) {
  const double phi = lat_deg * rad_per_deg, lam = lon_deg * rad_per_deg;
  return {std::cos(phi) * std::cos(lam), std::cos(phi) * std::sin(lam), std::sin(phi)};
}

Vec cross(const Vec& a, const Vec& b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

double norm(const Vec& v) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }

// First moment of the region to the left of the ring of unit vectors, on
// the unit sphere: by Stokes' theorem, half the sum over the great-circle
// edges of (edge angle) x (unit normal of the edge's plane).
Vec left_moment(const std::vector<Vec>& ring) {
  Vec sum{0.0, 0.0, 0.0};
  Vec a = ring.back();
  for (const Vec& b : ring) {
    const Vec c = cross(a, b);
    const double sin_angle = norm(c);
    if (sin_angle > 0.0) {
      const double angle = std::atan2(sin_angle, a[0] * b[0] + a[1] * b[1] + a[2] * b[2]);
      for (int d = 0; d < 3; ++d) sum[d] += 0.5 * angle * c[d] / sin_angle;
    }
    a = b;
  }
  return sum;
}

}  // namespace

void measure_shape(const float* lon, const float* lat, int first, int last, bool southern, StreamerRecord& r) {
  const GeographicLib::Geodesic& sphere = measure_sphere();
  r.base_start_lon = lon[first];
  r.base_start_lat = lat[first];
  r.base_end_lon = lon[last];
  r.base_end_lat = lat[last];
  double base_m = 0.0;
  sphere.Inverse(lat[first], lon[first], lat[last], lon[last], base_m);
  r.base_length_km = base_m / 1000.0;

  // The polygon's perimeter is the along-contour length plus its closing
  // edge, the base: one geodesic per step serves both.
  GeographicLib::PolygonArea polygon(sphere, false);
  r.lat_min = lat[first];
  r.lat_max = lat[first];
  for (int k = first; k <= last; ++k) {
    polygon.AddPoint(lat[k], lon[k]);
    r.lat_min = std::min<double>(r.lat_min, lat[k]);
    r.lat_max = std::max<double>(r.lat_max, lat[k]);
  }
  double perimeter_m = 0.0, signed_area_m2 = 0.0;
  polygon.Compute(false, true, perimeter_m, signed_area_m2);
  r.along_km = last > first ? std::max(0.0, perimeter_m - base_m) / 1000.0 : 0.0;
  r.area_km2 = std::fabs(signed_area_m2) / 1.0e6;
  r.width_km = r.along_km > 0.0 ? r.area_km2 / r.along_km : 0.0;

  std::vector<Vec> ring;
  ring.reserve(static_cast<std::size_t>(last - first + 1));
  for (int k = first; k <= last; ++k) ring.push_back(unit_vector(lat[k], lon[k]));
  Vec moment = left_moment(ring);
  if (signed_area_m2 < 0.0) {
    for (double& c : moment) c = -c;
  }
  if (!(r.area_km2 > 0.0) || !(norm(moment) > 0.0)) {
    moment = {0.0, 0.0, 0.0};
    for (const Vec& u : ring) {
      for (int d = 0; d < 3; ++d) moment[d] += u[d];
    }
  }
  const Direction centroid = direction_of(moment);
  r.centroid_lat = centroid.lat_deg;
  r.centroid_lon = centroid.lon_deg;

  const GeographicLib::GeodesicLine base_line = sphere.InverseLine(lat[first], lon[first], lat[last], lon[last]);
  double mid_lat = 0.0, mid_lon = 0.0;
  base_line.ArcPosition(0.5 * base_line.Arc(), mid_lat, mid_lon);
  // On the sphere the distance from the midpoint falls as the dot product
  // of the unit vectors grows: the farthest point has the smallest one.
  const Vec mid = unit_vector(mid_lat, mid_lon);
  int tip = first;
  double tip_dot = 2.0;
  for (int k = first; k <= last; ++k) {
    const Vec& u = ring[static_cast<std::size_t>(k - first)];
    const double dot = mid[0] * u[0] + mid[1] * u[1] + mid[2] * u[2];
    if (dot < tip_dot) {
      tip_dot = dot;
      tip = k;
    }
  }
  r.tip_lon = lon[tip];
  r.tip_lat = lat[tip];
  double s_m = 0.0, azi1 = 0.0, azi2 = 0.0;
  sphere.Inverse(mid_lat, mid_lon, lat[tip], lon[tip], s_m, azi1, azi2);
  r.tip_distance_km = s_m / 1000.0;
  double azimuth = s_m > 0.0 ? azi1 : 0.0;
  if (azimuth < 0.0) azimuth += 360.0;
  if (azimuth >= 360.0 || azimuth == 0.0) azimuth = 0.0;
  r.axis_azimuth_deg = azimuth;
  const AxisClass axis = classify_axis(azimuth, southern);
  r.direction = axis.direction;
  r.tilt = axis.tilt;
}

}  // namespace tonguescan
