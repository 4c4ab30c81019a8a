#pragma once
// Geometry primitives on the sphere and in the polar plane.
//
// All arithmetic is IEEE single precision with sinf/cosf/acosf/sqrtf; callers
// compare results against fixed thresholds, so the constants and the order of
// operations are part of the contract.
//
// Point lists are counted from 1: an array argument `a` is read or written at
// a[1]..a[n]; a[0] is never touched. Nothing here allocates or keeps state.
//
// Polar plane: x, y in degrees of colatitude (azimuthal equidistant about the
// North Pole); longitude 0 along +y, 90 along +x, 180 along -y.

namespace tonguescan {

// Great-circle distance in km on a sphere of radius 6370 km, never negative.
// Longitudes and latitudes in degrees, not normalised here.
float sdis(float lon1_deg, float lat1_deg, float lon2_deg, float lat2_deg);

// Projects points 1..n (latitudes first) onto the polar plane. Latitudes are
// not clipped: a latitude below 0 gives a radius above 90. Nothing for n < 1.
void latlon_to_xy(const float* lat_deg, const float* lon_deg, float* x, float* y, int n);

// Projection of one point (the loop body of latlon_to_xy).
void latlon_to_xy_point(float lat_deg, float lon_deg, float& x, float& y);

// Signed angle in degrees (-180..180, counter-clockwise positive) from u to v;
// 0 when either vector has length 0. Exactly opposite vectors give +180.
void getangle(float ux, float uy, float vx, float vy, float& angle_deg);

// Cumulative great-circle distance along points 1..n: dist[1] = 0 (also for
// n < 1), dist[k] = dist[k-1] + sdis(point k-1, point k), summed in float.
void contourlength(const float* lon_deg, const float* lat_deg, float* dist_km, int n);

}  // namespace tonguescan
