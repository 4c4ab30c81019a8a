// The walk-friendly angle must be getangle bit for bit.
#include "geometry/angle_fast.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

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
      case 0: expect_same_bits(ux, uy, coord(gen), coord(gen)); break;
      case 1:  // nearly parallel: arc cosines near 1 come from the table
        expect_same_bits(ux, uy, ux * (1.0f + tiny(gen)) + tiny(gen), uy + tiny(gen));
        break;
      default:  // nearly opposite
        expect_same_bits(ux, uy, -ux + tiny(gen), -uy * (1.0f + tiny(gen)));
    }
  }
}

// A walk of `count` points seen from (px, py): walk_angles against getangle
// step by step, bit for bit, for every length (the vector loop's tail too).
void expect_walk_same_bits(const std::vector<float>& x, const std::vector<float>& y, float px, float py) {
  const int count = static_cast<int>(x.size());
  std::vector<float> deg(static_cast<std::size_t>(count)), scratch(3 * static_cast<std::size_t>(count));
  walk_angles(x.data(), y.data(), px, py, count, deg.data(), scratch.data());
  for (int k = 0; k + 1 < count; ++k) {
    float plain;
    getangle(x[k] - px, y[k] - py, x[k + 1] - px, y[k + 1] - py, plain);
    ASSERT_EQ(std::memcmp(&plain, &deg[static_cast<std::size_t>(k)], sizeof plain), 0)
        << "step " << k << " of " << count << ": " << plain << " vs " << deg[static_cast<std::size_t>(k)];
  }
}

TEST(WalkAngles, EqualsGetangleAlongWalks) {
  std::mt19937 gen(5u);
  std::uniform_real_distribution<float> coord(-50.0f, 50.0f);
  std::uniform_real_distribution<float> tiny(-1e-4f, 1e-4f);
  const float special[] = {0.0f, -0.0f, 1.0f, -1.0f, 1e-30f, 3.0f, 1e-7f};
  for (int count = 2; count <= 40; ++count) {
    for (int trial = 0; trial < 200; ++trial) {
      std::vector<float> x, y;
      for (int k = 0; k < count; ++k) {
        switch ((k + trial) % 5) {
          case 0:  // the point itself: a zero vector
            x.push_back(1.5f);
            y.push_back(-2.5f);
            break;
          case 1:  // special coordinates
            x.push_back(special[gen() % 7]);
            y.push_back(special[gen() % 7]);
            break;
          case 2:  // nearly the previous point, or the very same
            x.push_back(k > 0 ? x.back() + (trial % 2 ? tiny(gen) : 0.0f) : coord(gen));
            y.push_back(k > 0 ? y.back() + (trial % 2 ? tiny(gen) : 0.0f) : coord(gen));
            break;
          case 3:  // nearly opposite the previous point
            x.push_back(k > 0 ? 3.0f - x.back() + tiny(gen) : coord(gen));
            y.push_back(k > 0 ? -5.0f - y.back() : coord(gen));
            break;
          default: x.push_back(coord(gen)); y.push_back(coord(gen));
        }
      }
      expect_walk_same_bits(x, y, 1.5f, -2.5f);
      if (HasFatalFailure()) return;
    }
  }
}

}  // namespace
}  // namespace tonguescan
