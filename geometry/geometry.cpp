/*
 * Computes great-circle distances, polar-plane positions and signed turning angles in float,
 * keeping no state. The list routines go through the single-point ones: latlon_to_xy projects each
 * point with latlon_to_xy_point, and contourlength accumulates sdis over neighbouring points.
 * getangle stands apart and serves the walks that sum angles around a point.
 */
#include "geometry/geometry.hpp"

#include <cmath>

#include "geometry/constants.hpp"

namespace tonguescan {

float sdis(float lon1_deg, float lat1_deg, float lon2_deg, float lat2_deg) {
  const float s = sinf(deg_to_rad * lat2_deg) * sinf(deg_to_rad * lat1_deg);
  const float c = cosf(deg_to_rad * lat2_deg) * cosf(deg_to_rad * lat1_deg);
  float g = cosf(deg_to_rad * (lon1_deg - lon2_deg)) * c + s;
  // Rounding can push g just outside [-1, 1], where acosf has no value.
  if (g < -1.0f) g = -1.0f;
  if (g > 1.0f) g = 1.0f;
  return earth_radius_km * acosf(g);
}

void latlon_to_xy_point(float lat_deg, float lon_deg, float& x, float& y) {
  const float r = 90.0f - lat_deg;
  const float a = (projection_pi * lon_deg) / 180.0f;
  x = sinf(a) * r;
  y = cosf(a) * r;
}

void latlon_to_xy(const float* lat_deg, const float* lon_deg, float* x, float* y, int n) {
  for (int i = 1; i <= n; ++i) latlon_to_xy_point(lat_deg[i], lon_deg[i], x[i], y[i]);
}

void getangle(float ux, float uy, float vx, float vy, float& angle_deg) {
  const float a = sqrtf(ux * ux + uy * uy);
  const float b = sqrtf(vx * vx + vy * vy);
  // Written as negated tests so that a NaN length also ends here with angle 0.
  if (!(a > 0.0f) || !(b > 0.0f)) {
    angle_deg = 0.0f;
    return;
  }
  ux = ux / a;
  uy = uy / a;
  vx = vx / b;
  vy = vy / b;
  const float c = ux * vx + uy * vy;
  const float d = ux * vy - uy * vx;
  // Rounding leaves (c, d) slightly off unit length; dividing by e keeps the acosf argument at
  // most 1.
  const float e = sqrtf(c * c + d * d);
  float rad;
  if (c >= 0.0f && d >= 0.0f) {
    rad = acosf(c / e);
  } else if (c < 0.0f && d >= 0.0f) {
    // For c = -0.5, d = 0.866 acosf gives 60 degrees, hence 120; with d negative the last branch
    // gives -120.
    rad = angle_pi - acosf(fabsf(c) / e);
  } else if (c >= 0.0f && d < 0.0f) {
    rad = -acosf(c / e);
  } else {
    rad = acosf(fabsf(c) / e) - angle_pi;
  }
  angle_deg = rad_to_deg * rad;
}

void contourlength(const float* lon_deg, const float* lat_deg, float* dist_km, int n) {
  dist_km[1] = 0.0f;
  float sum = 0.0f;
  for (int i = 1; i <= n - 1; ++i) {
    sum = sum + sdis(lon_deg[i], lat_deg[i], lon_deg[i + 1], lat_deg[i + 1]);
    dist_km[i + 1] = sum;
  }
}

}  // namespace tonguescan
