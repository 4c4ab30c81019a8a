// The tilt rule, including the boundaries between its classes.
#include <gtest/gtest.h>

#include "measures/axis_tilt.hpp"

namespace tonguescan {
namespace {

struct Case {
  double azimuth;
  bool southern;
  AxisDirection direction;
  Tilt tilt;
};

constexpr auto eq = AxisDirection::equatorward;
constexpr auto pole = AxisDirection::poleward;
constexpr auto anti = Tilt::anticyclonic;
constexpr auto cyc = Tilt::cyclonic;

TEST(AxisTilt, RuleAndBoundaries) {
  const Case cases[] = {
      // Northern: equatorward south-west anticyclonic, south-east cyclonic.
      {225.0, false, eq, anti},
      {135.0, false, eq, cyc},
      {180.0, false, eq, cyc},
      {180.000001, false, eq, anti},
      {269.999999, false, eq, anti},
      {90.000001, false, eq, cyc},
      // Northern poleward, the mirror image: north-east anticyclonic.
      {45.0, false, pole, anti},
      {315.0, false, pole, cyc},
      {0.0, false, pole, cyc},
      {90.0, false, pole, anti},
      {270.0, false, pole, cyc},
      {1e-9, false, pole, anti},
      // Southern: north and south swap; equatorward north-west anticyclonic.
      {315.0, true, eq, anti},
      {45.0, true, eq, cyc},
      {0.0, true, eq, cyc},
      {359.999999, true, eq, anti},
      {135.0, true, pole, anti},
      {225.0, true, pole, cyc},
      {180.0, true, pole, cyc},
      {90.0, true, pole, anti},
      {270.0, true, pole, cyc},
  };
  for (const Case& c : cases) {
    const AxisClass got = classify_axis(c.azimuth, c.southern);
    EXPECT_EQ(got.direction, c.direction) << c.azimuth << (c.southern ? " sh" : " nh");
    EXPECT_EQ(got.tilt, c.tilt) << c.azimuth << (c.southern ? " sh" : " nh");
  }
}

}  // namespace
}  // namespace tonguescan
