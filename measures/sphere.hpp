#pragma once
// The sphere the measures live on: the detection's earth radius, flattening 0.

#include <GeographicLib/Geodesic.hpp>

namespace tonguescan {

inline constexpr double measure_radius_m = 6370000.0;  // earth_radius_km of the detection, in metres

// One shared instance: Geodesic is immutable after construction.
const GeographicLib::Geodesic& measure_sphere();

}  // namespace tonguescan
