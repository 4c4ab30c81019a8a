/*
 * Sorts a base-to-tip azimuth into direction and tilt, reflecting southern azimuths first so that
 * one northern rule serves both hemispheres.
 */
#include "measures/axis_tilt.hpp"

namespace tonguescan {

const char* name_of(AxisDirection d) { return d == AxisDirection::equatorward ? "equatorward" : "poleward"; }
const char* name_of(Tilt t) { return t == Tilt::anticyclonic ? "anticyclonic" : "cyclonic"; }

AxisClass classify_axis(double azimuth_deg, bool southern) {
  double a = azimuth_deg;
  if (southern) {
    a = 180.0 - azimuth_deg;
    // Azimuths above 180 go negative: 300 gives -120, wrapped to 240, hence equatorward and
    // anticyclonic.
    if (a < 0.0) a += 360.0;
  }
  if (a > 90.0 && a < 270.0) {
    return {AxisDirection::equatorward, a > 180.0 ? Tilt::anticyclonic : Tilt::cyclonic};
  }
  return {AxisDirection::poleward, a > 0.0 && a <= 90.0 ? Tilt::anticyclonic : Tilt::cyclonic};
}

}  // namespace tonguescan
