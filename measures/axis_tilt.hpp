#pragma once
// Direction and tilt class of a streamer axis.

#include "measures/streamer_record.hpp"

namespace tonguescan {

struct AxisClass {
  AxisDirection direction;
  Tilt tilt;
};

// azimuth_deg: from the base midpoint to the tip, clockwise from north, in
// [0, 360). southern: the streamer lies in the southern hemisphere.
//
// The rule, stated for the northern hemisphere: an axis pointing south of the
// east-west line (90 < azimuth < 270) is equatorward, any other poleward. An
// equatorward axis pointing south-west (180 < azimuth < 270) is
// anticyclonic, one pointing south-east or due south cyclonic. Poleward axes
// are the mirror image through the base midpoint: north-east (0 < azimuth <=
// 90) is anticyclonic, north-west, due north and due west cyclonic.
// In the southern hemisphere north and south swap places (the azimuth is
// reflected in the east-west line before the rule is applied): an
// equatorward axis pointing north-west is anticyclonic, a poleward one
// pointing south-east.
AxisClass classify_axis(double azimuth_deg, bool southern);

}  // namespace tonguescan
