#pragma once
// The centroid of a region on the sphere as the measures define it: the
// direction of its first moment (the integral of the unit position vector
// over the region).

#include <array>

namespace tonguescan {

struct Direction {
  double lon_deg, lat_deg;  // longitude in [-180, 180), never -0 (latitude as it comes)
};

// The direction of `moment` (any length; the zero vector gives 0, 0).
Direction direction_of(const std::array<double, 3>& moment);

}  // namespace tonguescan
