#pragma once
// Distances and unit vectors on the sphere, in double precision: the
// extraction places points, it does not decide streamers, so it is not bound
// to the detection's single-precision arithmetic.

#include <array>

namespace tonguescan::extraction {

// Radius of the detection (geometry/constants.hpp), as a double.
double earth_radius_km_double();

using Vec3 = std::array<double, 3>;
Vec3 unit_vector(double lon_deg, double lat_deg);
void lon_lat_of(const Vec3& v, double& lon_deg, double& lat_deg);
// Great-circle distance in km, accurate for short and antipodal arcs alike.
double great_circle_km(double lon1_deg, double lat1_deg, double lon2_deg, double lat2_deg);
// Angle between two unit vectors, radians.
double angle_rad(const Vec3& a, const Vec3& b);
// The point at fraction f of the great-circle arc from a to b.
Vec3 slerp(const Vec3& a, const Vec3& b, double f);

}  // namespace tonguescan::extraction
