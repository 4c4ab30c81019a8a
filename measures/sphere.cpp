/*
 * Holds the one sphere the measures share and ties its radius to the detection's at compile time.
 */
#include "measures/sphere.hpp"

#include "geometry/constants.hpp"

namespace tonguescan {

static_assert(measure_radius_m == static_cast<double>(earth_radius_km) * 1000.0,
              "the measures use the sphere of the detection");

const GeographicLib::Geodesic& measure_sphere() {
  // Built on the first call; later calls return the same object.
  static const GeographicLib::Geodesic sphere(measure_radius_m, 0.0);
  return sphere;
}

}  // namespace tonguescan
