// The error bound of the winding count at its limits: the terms it adds for
// the rounding of the float sum.
#include <gtest/gtest.h>

#include "geometry/winding.hpp"

namespace tonguescan {
namespace {

WindingCount large_steps(int steps, int winding) {
  WindingCount c;
  c.steps = steps;
  c.winding = winding;
  c.max_abs_winding = winding < 0 ? -winding : winding;
  return c;
}

TEST(WindingCount, RoundingOfTheAdditionsCountsTwoTurnsBeyondTheWindingsSoFar) {
  // Partial sums of a walk that winds once reach beyond 360 (the first
  // vector's turn and the error so far): half an ulp of 360 (1 + 2) = 1080
  // is 2^-14 degrees an addition. Steps of the best class (0.0015):
  // 116000 (0.0015 + 2^-14) = 181.1 is not provable; with half an ulp of
  // 360 alone (2^-16) it would seem to be (175.8).
  EXPECT_EQ(large_steps(116000, 1).flag(), -1);
  EXPECT_EQ(large_steps(116000, -1).flag(), -1);
  EXPECT_EQ(large_steps(110000, 1).flag(), 1);  // 171.7
  // A walk that never winds still has partial sums up to 720 (2^-15 an
  // addition): 117500 steps give 179.8, 116000 give 177.5.
  EXPECT_EQ(large_steps(117500, 0).flag(), -1);
  EXPECT_EQ(large_steps(116000, 0).flag(), 0);
}

}  // namespace
}  // namespace tonguescan
