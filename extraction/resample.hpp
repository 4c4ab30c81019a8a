#pragma once
// Resampling of a closed contour to nearly uniform spacing along the sphere.

#include "extraction/marching_squares.hpp"

namespace tonguescan::extraction {

// The closed line through N = max(3, round(L / spacing_km)) points at equal
// distances L / N along it, L its length along great circles between its
// points; the first point is kept and the direction is unchanged.
// Longitudes come out in (-180, 180]. spacing_km must be positive and finite.
ClosedLine resample_closed(const ClosedLine& line, double spacing_km);

}  // namespace tonguescan::extraction
