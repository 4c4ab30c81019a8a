// Point-in-contour winding test and the chord test built on it.
#include "geometry/inout.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <ostream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "geometry/contour_index.hpp"
#include "geometry/geometry.hpp"
#include "geometry/plane_ring.hpp"
#include "support/case_name.hpp"

namespace tonguescan {
namespace {

using testing::Ring;

// Corners at +-h, counter-clockwise from (h, h), or clockwise.
Ring square(float h, bool counter_clockwise = true) {
  Ring r;
  r.add(h, h);
  if (counter_clockwise) {
    r.add(-h, h);
    r.add(-h, -h);
    r.add(h, -h);
  } else {
    r.add(h, -h);
    r.add(-h, -h);
    r.add(-h, h);
  }
  r.close();
  return r;
}

// The same square with `per_side` points along each side.
Ring dense_square(float h, int per_side) {
  Ring r;
  const float corner[5][2] = {{h, h}, {-h, h}, {-h, -h}, {h, -h}, {h, h}};
  for (int c = 0; c < 4; ++c) {
    for (int s = 0; s < per_side; ++s) {
      const float t = static_cast<float>(s) / static_cast<float>(per_side);
      r.add(corner[c][0] + t * (corner[c + 1][0] - corner[c][0]), corner[c][1] + t * (corner[c + 1][1] - corner[c][1]));
    }
  }
  r.close();
  return r;
}

int point_flag(float px, float py, const Ring& r, float maxseg) {
  int flag = -1;
  check_point_inout(flag, px, py, r.x.data(), r.y.data(), r.n(), maxseg);
  return flag;
}

int point_flag(float px, float py, const Ring& r) { return point_flag(px, py, r, r.maxseg()); }

// The walk without the stride: every step of the contour is summed.
int full_walk_flag(float px, float py, const Ring& r) {
  float sum = 0.0f;
  for (int i = 1; i < r.n(); ++i) {
    float a;
    getangle(r.x[i] - px, r.y[i] - py, r.x[i + 1] - px, r.y[i + 1] - py, a);
    sum = a + sum;
  }
  return fabsf(sum) < 180.0f ? 0 : 1;
}

TEST(CheckPointInout, SinglePointContourIsNeverInside) {
  Ring r;
  r.add(3.0f, 4.0f);
  EXPECT_EQ(point_flag(0.0f, 0.0f, r, 1.0f), 0);
  EXPECT_EQ(point_flag(3.0f, 4.0f, r, 1.0f), 0);
  EXPECT_EQ(point_flag(3.5f, 4.0f, r, 0.0f), 0);
}

TEST(CheckPointInout, SquareAroundTheOriginInBothOrientations) {
  for (const bool ccw : {true, false}) {
    const Ring r = square(5.0f, ccw);
    EXPECT_EQ(point_flag(0.0f, 0.0f, r), 1) << "ccw " << ccw;
    EXPECT_EQ(point_flag(4.9f, -4.9f, r), 1) << "ccw " << ccw;
    EXPECT_EQ(point_flag(20.0f, 0.0f, r), 0) << "ccw " << ccw;
    EXPECT_EQ(point_flag(0.0f, -5.1f, r), 0) << "ccw " << ccw;
    EXPECT_EQ(point_flag(-300.0f, 250.0f, r), 0) << "ccw " << ccw;
  }
}

TEST(CheckPointInout, PointOnAVertexGetsNoContributionFromItsTwoSteps) {
  // Seen from the corner (5, 5) the two far sides sweep 45 + 45 degrees; the
  // steps into and out of the corner are zero vectors and add exactly 0.
  const Ring r = square(5.0f);
  EXPECT_EQ(point_flag(5.0f, 5.0f, r), 0);
  EXPECT_EQ(point_flag(-5.0f, -5.0f, r), 0);
}

TEST(CheckPointInout, PointNearEveryContourPointWalksWithStrideOne) {
  // Every contour point is within 2 (in both coordinates) of these test
  // points, so the stride is 1 whatever maxseg says, even an understated one
  // that would otherwise skip most of the ring.
  const Ring r = dense_square(1.5f, 12);
  for (const float maxseg : {r.maxseg(), 0.01f, 1e-6f}) {
    EXPECT_EQ(point_flag(0.0f, 0.0f, r, maxseg), 1) << maxseg;
    EXPECT_EQ(point_flag(0.5f, 0.5f, r, maxseg), 1) << maxseg;
    EXPECT_EQ(point_flag(0.45f, -0.3f, r, maxseg), 1) << maxseg;
  }
}

TEST(CheckPointInout, ZeroMaxsegFallsBackToStrideOne) {
  // (m - 2) / 0 is infinite and gives no positive stride: the walk takes
  // every point. A stride clipped to the last point would sum one zero step.
  const Ring r = square(5.0f);
  EXPECT_EQ(point_flag(0.0f, 0.0f, r, 0.0f), 1);
  EXPECT_EQ(point_flag(20.0f, 0.0f, r, 0.0f), 0);
  const Ring d = dense_square(10.0f, 30);
  EXPECT_EQ(point_flag(1.0f, -2.0f, d, 0.0f), 1);
}

struct StrideCase {
  const char* what;
  float px, py;  // point 1 of the probe, seen from the origin
  float maxseg;
  int landing;  // the point the first stride must land on
};
void PrintTo(const StrideCase& c, std::ostream* os) { *os << c.what; }

class CheckPointInoutStride : public ::testing::TestWithParam<StrideCase> {};

TEST_P(CheckPointInoutStride, FirstStrideLandsOnTheRoundedQuotient) {
  // Probe: points 1..L-1 all at (px, py), then (-1, 1), (-1, -1), and point 1
  // again. Only a walk that steps from point 1 (or a copy of it) straight onto
  // point L = (-1, 1) goes round the origin; landing one point early or late
  // sums 0. maxseg is understated on purpose so that the stride skips points.
  const StrideCase& c = GetParam();
  Ring r;
  for (int k = 1; k < c.landing; ++k) r.add(c.px, c.py);
  r.add(-1.0f, 1.0f);
  r.add(-1.0f, -1.0f);
  r.close();
  EXPECT_EQ(point_flag(0.0f, 0.0f, r, c.maxseg), 1) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CheckPointInoutStride,
    ::testing::Values(StrideCase{"(9.3 - 2) / 1 rounds down to 7", 9.3f, 0.0f, 1.0f, 8},
                      StrideCase{"(8.5 - 2) / 1 = 6.5 rounds away from zero to 7", 8.5f, 0.0f, 1.0f, 8},
                      StrideCase{"(12 - 2) / 2 = 5", 12.0f, 0.0f, 2.0f, 6},
                      StrideCase{"the larger coordinate distance counts, not the smaller or the length", 9.3f, 5.3f,
                                 1.0f, 8},
                      StrideCase{"a distance of 2 or less walks every point", 2.0f, 0.0f, 1e-6f, 2},
                      StrideCase{"maxseg 0 walks every point", 9.3f, 0.0f, 0.0f, 2}),
    test_support::NameFromWhat{});

TEST(CheckPointInout, ExactlyHalfATurnCountsAsInside) {
  // An open polyline (the walk never steps from n back to 1) that turns
  // through exactly 90 + 90 degrees as seen from the origin.
  Ring half;
  half.add(5, 5);
  half.add(-5, 5);
  half.add(-5, -5);
  EXPECT_EQ(point_flag(0.0f, 0.0f, half), 1);
  Ring quarter;
  quarter.add(5, 5);
  quarter.add(-5, 5);
  EXPECT_EQ(point_flag(0.0f, 0.0f, quarter), 0);
}

// The contour of the example case, closed and projected as the driver does.
Ring example_contour() {
  std::ifstream in(std::string(TONGUESCAN_SOURCE_DIR) + "/examples/k5_day6_in/contours.txt");
  std::vector<float> lon{0.0f}, lat{0.0f};
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string name, hem;
    int level;
    float thresh, lo, la;
    if (!(fields >> name >> hem >> level >> thresh >> lo >> la)) continue;
    if (lo >= 180.0f) lo = lo - 360.0f;
    lon.push_back(lo);
    lat.push_back(fabsf(la));
  }
  lon.push_back(lon[1]);
  lat.push_back(lat[1]);
  const int m = static_cast<int>(lon.size()) - 1;
  Ring r;
  r.x.assign(lon.size(), 0.0f);
  r.y.assign(lon.size(), 0.0f);
  latlon_to_xy(lat.data(), lon.data(), r.x.data(), r.y.data(), m);
  return r;
}

TEST(CheckPointInout, StrideGivesTheSameFlagAsTheFullWalkOnARealisticContour) {
  const Ring r = example_contour();
  ASSERT_GT(r.n(), 1000);
  const float maxseg = r.maxseg();
  ASSERT_LT(maxseg, 2.0f);
  std::mt19937 gen(20240611u);
  const auto unit = [&] { return static_cast<float>(gen() >> 8) * 0x1p-24f; };  // [0, 1)
  int inside = 0, outside = 0;
  for (int trial = 0; trial < 1500; ++trial) {
    // Near a random contour point: half within 3 degrees (stride 1 close by),
    // half up to 25 degrees away (long strides).
    const int k = 1 + static_cast<int>(gen() % static_cast<unsigned>(r.n() - 1));
    const float reach = trial % 2 == 0 ? 3.0f : 25.0f;
    const float px = r.x[k] + (2.0f * unit() - 1.0f) * reach;
    const float py = r.y[k] + (2.0f * unit() - 1.0f) * reach;
    const int expected = full_walk_flag(px, py, r);
    EXPECT_EQ(point_flag(px, py, r, maxseg), expected) << "point (" << px << ", " << py << ")";
    (expected == 1 ? inside : outside)++;
  }
  // Both answers must be well represented for the comparison to mean anything.
  EXPECT_GT(inside, 200);
  EXPECT_GT(outside, 200);
}

struct ChordCase {
  const char* what;
  float x1, y1, x2, y2;
  int inside_flag;   // answer of the inside sense
  int outside_flag;  // answer of the outside sense
};
void PrintTo(const ChordCase& c, std::ostream* os) { *os << c.what; }

class CheckLineInout : public ::testing::TestWithParam<ChordCase> {};

TEST_P(CheckLineInout, BothSenses) {
  const ChordCase& c = GetParam();
  const Ring r = square(5.0f);
  int flag = -1;
  check_line_inout(flag, c.x1, c.y1, c.x2, c.y2, r.x.data(), r.y.data(), r.n(), r.maxseg(), ChordSide::inside);
  EXPECT_EQ(flag, c.inside_flag) << c.what << " (inside sense)";
  flag = -1;
  check_line_inout(flag, c.x1, c.y1, c.x2, c.y2, r.x.data(), r.y.data(), r.n(), r.maxseg(), ChordSide::outside);
  EXPECT_EQ(flag, c.outside_flag) << c.what << " (outside sense)";
}

// Samples lie at t = i/21, i = 1..20. With x1 = -5.6 and x2 = 2.8 they fall
// at -5.2, -4.8, ..., 2.4: the first one outside the square, the rest inside.
INSTANTIATE_TEST_SUITE_P(Cases, CheckLineInout,
                         ::testing::Values(ChordCase{"wholly inside, ends on the contour", -5, 0, 5, 0, 1, 0},
                                           ChordCase{"wholly outside", 6, -10, 6, 10, 0, 1},
                                           ChordCase{"ends outside, all 20 samples inside: ends are not tested", -5.3f,
                                                     0, 5.3f, 0, 1, 0},
                                           ChordCase{"only the first sample outside", -5.6f, 0, 2.8f, 0, 0, 0},
                                           ChordCase{"only the last sample outside", 2.8f, 0, -5.6f, 0, 0, 0},
                                           ChordCase{"only the last sample inside", -20.0f, 0, -4.0f, 0, 0, 0},
                                           ChordCase{"crossing the square", -10, 3, 10, 3, 0, 0}),
                         test_support::NameFromWhat{});

// The fast point test decides by winding numbers where it can prove the
// float sum's side of 180; it must agree with the plain walk everywhere,
// most of all next to the contour, where the proof has to give up.
TEST(CheckPointInoutFast, AgreesWithThePlainWalkEverywhere) {
  const Ring r = example_contour();
  const float maxseg = r.maxseg();
  std::mt19937 gen(7u);
  const auto unit = [&] { return static_cast<float>(gen() >> 8) * 0x1p-24f; };
  std::vector<float> px, py;
  for (int trial = 0; trial < 4000; ++trial) {
    const int k = 1 + static_cast<int>(gen() % static_cast<unsigned>(r.n() - 1));
    const float dx = r.x[k + 1] - r.x[k], dy = r.y[k + 1] - r.y[k];
    switch (trial % 8) {
      case 0:  // on a vertex
        px.push_back(r.x[k]);
        py.push_back(r.y[k]);
        break;
      case 1:  // on a segment
        px.push_back(r.x[k] + 0.5f * dx);
        py.push_back(r.y[k] + 0.5f * dy);
        break;
      case 2:
      case 3: {  // just off a segment, by 1e-6 to 1e-1 of its length
        const float off = std::pow(10.0f, -1.0f - 5.0f * unit()) * (trial % 2 ? 1.0f : -1.0f);
        px.push_back(r.x[k] + 0.5f * dx - off * dy);
        py.push_back(r.y[k] + 0.5f * dy + off * dx);
        break;
      }
      default: {  // anywhere near the contour or far from it
        const float reach = trial % 8 == 4 ? 0.5f : trial % 8 == 5 ? 4.0f : 60.0f;
        px.push_back(r.x[k] + (2.0f * unit() - 1.0f) * reach);
        py.push_back(r.y[k] + (2.0f * unit() - 1.0f) * reach);
      }
    }
  }
  static ContourIndex index;  // large: keep it off the stack
  index.build(r.x.data(), r.y.data(), r.n(), maxseg);
  int inside = 0, answered_by_index = 0;
  for (std::size_t q = 0; q < px.size(); q += point_batch) {
    const int count = static_cast<int>(std::min<std::size_t>(point_batch, px.size() - q));
    int flags[point_batch];
    check_points_inout_fast(count, &px[q], &py[q], flags, r.x.data(), r.y.data(), r.n(), maxseg);
    for (int k = 0; k < count; ++k) {
      int plain = -1, fast = -1;
      check_point_inout(plain, px[q + k], py[q + k], r.x.data(), r.y.data(), r.n(), maxseg);
      check_point_inout_fast(fast, px[q + k], py[q + k], r.x.data(), r.y.data(), r.n(), maxseg);
      ASSERT_EQ(fast, plain) << "point " << q + k << " (" << px[q + k] << ", " << py[q + k] << ")";
      ASSERT_EQ(flags[k], plain) << "point " << q + k << " in a batch";
      const int from_index = index.flag(px[q + k], py[q + k]);
      if (from_index >= 0) {
        ASSERT_EQ(from_index, plain) << "point " << q + k << " from the raster";
        ++answered_by_index;
      }
      inside += plain;
    }
  }
  EXPECT_GT(inside, 500);
  EXPECT_LT(inside, 3500);
  EXPECT_GT(answered_by_index, 500);  // the far points
}

TEST(CheckPointInoutFast, SpecialContoursFallBackToThePlainWalk) {
  struct Case {
    Ring ring;
    float maxseg;
  };
  Ring open = square(10.0f);
  open.x.pop_back();  // no longer closed
  open.y.pop_back();
  Ring one;
  one.add(3.0f, 4.0f);
  Ring sq = square(10.0f);
  const Case cases[] = {{open, 20.0f}, {one, 0.0f}, {sq, 0.0f}, {sq, 20.0f}};
  const float points[][2] = {{0, 0}, {20, 0}, {3, 4}, {10, 10}, {10, 0}, {5, 10}, {-10, -10}};
  for (const Case& c : cases) {
    for (const auto& p : points) {
      int plain = -1, fast = -1;
      check_point_inout(plain, p[0], p[1], c.ring.x.data(), c.ring.y.data(), c.ring.n(), c.maxseg);
      check_point_inout_fast(fast, p[0], p[1], c.ring.x.data(), c.ring.y.data(), c.ring.n(), c.maxseg);
      EXPECT_EQ(fast, plain) << p[0] << " " << p[1] << " n " << c.ring.n();
    }
  }
}

}  // namespace
}  // namespace tonguescan
