#pragma once
// The geometric measures of one streamer from its labelled points.

#include "measures/streamer_record.hpp"

namespace tonguescan {

// Points first..last (counted from 1, first <= last) of lon/lat, in degrees,
// latitudes signed, are the labelled points of one streamer in contour order.
// Fills the base, along_km, width_km, area_km2, the centroid, the tip, the
// latitude range, the axis azimuth, direction and tilt of `record`; leaves
// number and the cell fields alone. southern: the contour's hemisphere.
//
// Conventions (all on the sphere of radius 6370 km, geodesics from
// GeographicLib with flattening 0):
// - The polygon is the labelled points in contour order, closed by the
//   geodesic from the last back to the first (the base). Its area is the
//   absolute value of the signed area, i.e. the smaller of the two regions
//   the ring bounds, which a streamer always is.
// - The along-contour length is the polygon's perimeter less its base.
// - The centroid is the direction of the first moment of that region, the
//   integral of the unit position vector over it; for a region of zero area
//   (one or two points, or all points on one geodesic) the direction of the
//   sum of the points' unit vectors.
// - The base midpoint is the midpoint of the base geodesic. The tip is the
//   labelled point farthest from it: the one whose unit vector has the
//   smallest dot product with the midpoint's (the first in contour order on
//   a tie), which on the sphere is the greatest geodesic distance.
//   The axis azimuth is that of the geodesic from the midpoint to the tip at
//   the midpoint, in [0, 360); 0 when the tip is the midpoint.
void measure_shape(const float* lon, const float* lat, int first, int last, bool southern, StreamerRecord& record);

}  // namespace tonguescan
