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

// The gridding's sum of a closed run for four cells at once against the
// scalar sum with getangle, bit for bit: every run length, one to four
// cells, cells on a run point (zero vectors), beside and far from the run.
float scalar_run_sum(const std::vector<float>& x, const std::vector<float>& y, float gx, float gy) {
  const int count = static_cast<int>(x.size());
  auto step = [&](int a, int b) {
    float angle;
    getangle(x[a] - gx, y[a] - gy, x[b] - gx, y[b] - gy, angle);
    return angle;
  };
  float last = step(0, 1);
  float sum = last;
  for (int k = 1; k < count - 1; ++k) {
    last = step(k, k + 1);
    sum = last + sum;
  }
  sum = sum - last;
  last = step(count - 2, 0);
  return last + sum;
}

TEST(RunSums, EqualTheScalarSumLaneByLane) {
  std::mt19937 gen(11u);
  std::uniform_real_distribution<float> coord(-30.0f, 30.0f);
  std::uniform_real_distribution<float> tiny(-1e-4f, 1e-4f);
  for (int count = 2; count <= 60; ++count) {
    for (int trial = 0; trial < 40; ++trial) {
      std::vector<float> x, y;
      for (int k = 0; k < count; ++k) {
        if (k > 0 && (k + trial) % 7 == 0) {  // a repeated or nearly repeated point
          x.push_back(x.back() + (trial % 2 ? tiny(gen) : 0.0f));
          y.push_back(y.back());
        } else {
          x.push_back(coord(gen));
          y.push_back(coord(gen));
        }
      }
      const int lanes = 1 + trial % 4;
      float gx[4], gy[4], sums[4];
      for (int l = 0; l < lanes; ++l) {
        const int kind = (trial + l) % 4;
        const int on = static_cast<int>(gen() % static_cast<unsigned>(count));
        gx[l] = kind == 0 ? x[static_cast<std::size_t>(on)] : kind == 1 ? 400.0f + coord(gen) : coord(gen);
        gy[l] = kind == 0 ? y[static_cast<std::size_t>(on)] : coord(gen);
      }
      run_sums(x.data(), y.data(), count, gx, gy, lanes, sums);
      for (int l = 0; l < lanes; ++l) {
        const float plain = scalar_run_sum(x, y, gx[l], gy[l]);
        ASSERT_EQ(std::memcmp(&plain, &sums[l], sizeof plain), 0)
            << count << " points, lane " << l << ": " << plain << " vs " << sums[l];
      }
    }
  }
}

}  // namespace
}  // namespace tonguescan
