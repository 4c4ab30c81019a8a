// The walk-friendly angle must be getangle bit for bit.
#include "geometry/angle_fast.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

#include "geometry/geometry.hpp"

namespace tonguescan {
namespace {

void expect_same_bits(float ux, float uy, float vx, float vy) {
  float plain;
  getangle(ux, uy, vx, vy, plain);
  const float fast = angle_between(unit_vector(ux, uy), unit_vector(vx, vy));
  ASSERT_EQ(std::memcmp(&plain, &fast, sizeof plain), 0)
      << ux << " " << uy << " " << vx << " " << vy << ": " << plain << " vs " << fast;
}

TEST(AngleBetween, EqualsGetangleOnSpecialVectors) {
  const float s[] = {0.0f, -0.0f, 1.0f, -1.0f, 1e-30f, 3.0f, 90.0f, 1e-7f, 270.0f};
  for (float a : s)
    for (float b : s)
      for (float c : s)
        for (float d : s) expect_same_bits(a, b, c, d);
}

TEST(AngleBetween, EqualsGetangleOnRandomAndNearlyParallelVectors) {
  std::mt19937 gen(11u);
  std::uniform_real_distribution<float> coord(-100.0f, 100.0f);
  std::uniform_real_distribution<float> tiny(-1e-3f, 1e-3f);
  for (int k = 0; k < 300000; ++k) {
    const float ux = coord(gen), uy = coord(gen);
    switch (k % 3) {
      case 0:
        expect_same_bits(ux, uy, coord(gen), coord(gen));
        break;
      case 1:  // nearly parallel: arc cosines near 1 come from the table
        expect_same_bits(ux, uy, ux * (1.0f + tiny(gen)) + tiny(gen), uy + tiny(gen));
        break;
      default:  // nearly opposite
        expect_same_bits(ux, uy, -ux + tiny(gen), -uy * (1.0f + tiny(gen)));
    }
  }
}

}  // namespace
}  // namespace tonguescan
