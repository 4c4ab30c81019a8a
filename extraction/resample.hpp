#pragma once
// Resampling of a closed contour to nearly uniform spacing along the sphere.

#include <stdexcept>

#include "extraction/marching_squares.hpp"

namespace tonguescan::extraction {

// The closed line through N = max(3, round(L / spacing_km)) points at equal
// distances L / N along it, L its length along great circles between its
// points; the first point is kept and the direction is unchanged.
// Longitudes come out in (-180, 180]. spacing_km must be positive and finite.
// Throws TooManyPoints, before making any, when N would exceed most_points.
class TooManyPoints : public std::length_error {
 public:
  TooManyPoints(double points, long most);
  double points;
};
ClosedLine resample_closed(const ClosedLine& line, double spacing_km, long most_points);

}  // namespace tonguescan::extraction
