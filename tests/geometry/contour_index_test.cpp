// The raster, the batched walk and the single fast walk against the plain
// walk on inputs that reach the constants of their exactness arguments.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "geometry/contour_index.hpp"
#include "geometry/inout.hpp"
#include "geometry/plane_ring.hpp"

namespace tonguescan {
namespace {

using testing::Ring;

// Checks every fast answer for (px, py) against the plain walk; returns
// how many the raster gave.
int expect_all_agree(const Ring& r, float maxseg, const ContourIndex& index, const std::vector<float>& px,
                     const std::vector<float>& py, const char* what) {
  int from_index = 0;
  for (std::size_t q = 0; q < px.size(); q += point_batch) {
    const int count = static_cast<int>(std::min<std::size_t>(point_batch, px.size() - q));
    int batch[point_batch], batch_indexed[point_batch];
    check_points_inout_fast(count, &px[q], &py[q], batch, r.x.data(), r.y.data(), r.n(), maxseg);
    check_points_inout_fast(count, &px[q], &py[q], batch_indexed, r.x.data(), r.y.data(), r.n(), maxseg, &index);
    for (int k = 0; k < count; ++k) {
      const float x = px[q + k], y = py[q + k];
      int plain = -1, fast = -1;
      check_point_inout(plain, x, y, r.x.data(), r.y.data(), r.n(), maxseg);
      check_point_inout_fast(fast, x, y, r.x.data(), r.y.data(), r.n(), maxseg);
      const int raster = index.flag(x, y);
      EXPECT_EQ(fast, plain) << what << " single (" << x << ", " << y << ")";
      EXPECT_EQ(batch[k], plain) << what << " batch (" << x << ", " << y << ")";
      EXPECT_EQ(batch_indexed[k], plain) << what << " batch with raster (" << x << ", " << y << ")";
      if (raster >= 0) {
        EXPECT_EQ(raster, plain) << what << " raster (" << x << ", " << y << ")";
        ++from_index;
      }
      if (::testing::Test::HasFailure()) return from_index;
    }
  }
  return from_index;
}

TEST(PointTests, FloatChordSampleOnAnEdgeOfACoarseQuadrilateral) {
  // The sample lies on the first edge within float rounding: two of the
  // walk's vectors are nearly opposite, and a float sine of the wrong sign
  // would turn the sum by 360 degrees. The plain walk says inside.
  Ring r;
  r.add(1.0312f, 0.1173f);
  r.add(-0.2219f, 0.9871f);
  r.add(-1.0111f, -0.1354f);
  r.add(0.1831f, -1.0007f);
  r.close();
  static ContourIndex index;
  index.build(r.x.data(), r.y.data(), r.n(), r.maxseg());
  expect_all_agree(r, r.maxseg(), index, {0.859728098f}, {0.236321881f}, "hand-found");
  int plain = -1;
  check_point_inout(plain, 0.859728098f, 0.236321881f, r.x.data(), r.y.data(), r.n(), r.maxseg());
  EXPECT_EQ(plain, 1);

  // The same kind of point on every edge of many coarse quadrilaterals.
  std::mt19937 gen(11u);
  std::uniform_real_distribution<float> wobble(-0.05f, 0.05f);
  std::vector<float> px, py;
  for (int trial = 0; trial < 300; ++trial) {
    Ring q;
    q.add(1.0f + wobble(gen), 0.1f + wobble(gen));
    q.add(-0.2f + wobble(gen), 1.0f + wobble(gen));
    q.add(-1.0f + wobble(gen), -0.1f + wobble(gen));
    q.add(0.2f + wobble(gen), -1.0f + wobble(gen));
    q.close();
    px.clear();
    py.clear();
    for (int k = 1; k < q.n(); ++k) {
      for (int s = 1; s <= 20; ++s) {
        const float t = static_cast<float>(s) / 21.0f;
        px.push_back(t * (q.x[k + 1] - q.x[k]) + q.x[k]);
        py.push_back(t * (q.y[k + 1] - q.y[k]) + q.y[k]);
      }
    }
    index.build(q.x.data(), q.y.data(), q.n(), q.maxseg());
    expect_all_agree(q, q.maxseg(), index, px, py, "edge samples");
    if (HasFailure()) return;
  }
}

TEST(PointTests, BatchStrideOverAFarPoint) {
  // A stride one point too long would skip the stretch that winds around
  // the origin: the plain walk says inside.
  Ring r;
  const float pts[][2] = {{-13.5f, 0}, {-5.5f, 1.5f}, {1.5f, -0.1f}, {1.5f, -8}, {-6, -8}, {-11, -5}};
  for (const auto& p : pts) r.add(p[0], p[1]);
  r.close();
  int plain = -1;
  check_point_inout(plain, 0.0f, 0.0f, r.x.data(), r.y.data(), r.n(), 8.14f);
  EXPECT_EQ(plain, 1);
  static ContourIndex index;
  index.build(r.x.data(), r.y.data(), r.n(), 8.14f);
  expect_all_agree(r, 8.14f, index, {0.0f, 0.0f}, {0.0f, 0.0f}, "stride");
}

TEST(PointTests, DenseCircleWhoseFloatSumFallsShortOfAHalfTurn) {
  // 19000 points on a circle of radius 1 around the origin: every step
  // turns by 3.3e-4 rad, where acosf of a cosine this near 1 loses most of
  // the angle, and the float sum comes to about 161 degrees: the plain walk
  // says outside although the winding number is 1. The walk's bound must
  // see this: worst-class steps (0.038 degrees each, not less) all of them,
  // as none has a sine of 3e-3 (the class split 9.2e-6 on squares), and
  // a sum of errors that must stay below 179 degrees (not more).
  for (const bool reversed : {false, true}) {
    Ring r;
    const int n = 19000;
    for (int k = 0; k < n; ++k) {
      const double a = 6.283185307179586 * (reversed ? n - k : k) / n;
      r.add(static_cast<float>(std::cos(a)), static_cast<float>(std::sin(a)));
    }
    r.close();
    int plain = -1;
    check_point_inout(plain, 0.0f, 0.0f, r.x.data(), r.y.data(), r.n(), r.maxseg());
    EXPECT_EQ(plain, 0);
    static ContourIndex index;
    index.build(r.x.data(), r.y.data(), r.n(), r.maxseg());
    expect_all_agree(r, r.maxseg(), index, {0.0f, 0.0f, 0.01f, -0.02f}, {0.0f, 0.0f, 0.03f, 0.01f}, "dense circle");
  }
}

TEST(PointTests, LongStepsLetTheWalkStrideOverALoopAroundThePoint) {
  // Steps up to 28.9 long: from A = (47, 0) the walk strides to C (round of
  // 45 / 28.9 is 2), over B, and the triangle A B C around the origin is not
  // in the walk's polygon. The contour winds around the origin once, the
  // walk not at all: the raster's argument needs steps below 4 (kept below
  // 3.9), or it would give the contour's winding.
  Ring r;
  const float pts[][2] = {{47, 0}, {25, -10}, {-2, 0.2f}, {-5, 25}, {20, 28}, {45, 20}};
  for (const auto& p : pts) r.add(p[0], p[1]);
  r.close();
  int plain = -1;
  check_point_inout(plain, 0.0f, 0.0f, r.x.data(), r.y.data(), r.n(), r.maxseg());
  EXPECT_EQ(plain, 0);
  static ContourIndex index;
  index.build(r.x.data(), r.y.data(), r.n(), r.maxseg());
  expect_all_agree(r, r.maxseg(), index, {0.0f, 1.0f, 0.5f}, {0.0f, -0.5f, 0.0f}, "long steps");
}

// The raster's own bookkeeping of steps 5 and 6, at its limits: where the
// bound on the walk's error reaches 179 degrees it must refuse, below it
// answer. A walk of 2 n + 2 steps of the worst class (0.038 degrees each)
// with the rounding of its additions (half an ulp of 360 (c + 2), c the
// segments that meet the point's row) decides the limit.
Ring square_with_dense_top_and_bottom(int per_side, float cx, float cy, float h) {
  Ring r;
  for (int k = 0; k < per_side; ++k) r.add(cx + h - 2.0f * h * k / (per_side - 1), cy + h);
  for (int k = 0; k < per_side; ++k) r.add(cx - h + 2.0f * h * k / (per_side - 1), cy - h);
  r.close();
  return r;
}

TEST(PointTests, RasterRefusesWhereTheWalksErrorBoundReaches179Degrees) {
  // Every point lies within 2 + maxseg of the centre, so the walk may take
  // 2 n + 2 steps; only the two sides (single steps of 3.6) meet the
  // centre's row, c = 2. With n = 2351 entries: 4704 (0.038 + 2^-14)
  // = 179.04, refused; with n = 2349: 4700 (0.038 + 2^-14) = 178.89,
  // answered. Without the 2 in c + 2 the first would pass as well
  // (4704 (0.038 + 2^-15) = 178.90).
  static ContourIndex index;
  for (const int per_side : {1175, 1174}) {
    Ring r = square_with_dense_top_and_bottom(per_side, 0.0f, 45.0f, 1.8f);
    ASSERT_EQ(r.n(), 2 * per_side + 1);
    index.build(r.x.data(), r.y.data(), r.n(), r.maxseg());
    EXPECT_EQ(index.flag(0.0f, 45.0f), per_side == 1175 ? -1 : 1) << r.n() << " entries";
    expect_all_agree(r, r.maxseg(), index, {0.0f, 0.3f}, {45.0f, 45.2f}, "dense top and bottom");
  }
}

TEST(PointTests, RasterCountsPointsJustBeyondTheFirstReachOncePerStep) {
  // A dense square ring 2 + 1.4 maxseg from the centre in the larger
  // coordinate (maxseg 1, the one gap in the ring): beyond the first reach
  // 2 + maxseg (and the cells around it, 0.1 wide), yet striding by
  // round(1.4) = 1. Points there count with weight 1 / floor(2 - 0.6) = 1:
  // 2 (3001) + 2 steps, far too many to prove. A weight of 1/2 (strides of
  // 2 assumed) would give 3003 steps, 116 degrees, and an answer the
  // argument does not cover.
  const float h = 3.4f, gap = 1.0f;
  const int n = 3000;
  const float perimeter = 8.0f * h;
  auto at = [&](float s) {  // from the middle of the right side, anticlockwise
    s = std::fmod(s + h, perimeter);
    const int side = static_cast<int>(s / (2.0f * h));
    const float t = s - side * 2.0f * h;
    switch (side) {
      case 0: return std::pair{h, -h + t};
      case 1: return std::pair{h - t, h};
      case 2: return std::pair{-h, h - t};
      default: return std::pair{-h + t, -h};
    }
  };
  Ring r;
  for (int k = 0; k < n; ++k) {
    const auto [x, y] = at((perimeter - gap) * k / (n - 1));
    r.add(x, 45.0f + y);
  }
  r.close();
  ASSERT_NEAR(r.maxseg(), gap, 1e-3f);
  static ContourIndex index;
  index.build(r.x.data(), r.y.data(), r.n(), r.maxseg());
  EXPECT_EQ(index.flag(0.0f, 45.0f), -1);
  expect_all_agree(r, r.maxseg(), index, {0.0f, 0.1f}, {45.0f, 45.0f}, "ring beyond the first reach");
}

// A closed wiggly curve: a circle of radius 30 around the point (0, 45),
// with fine structure at several scales and a few long thin filaments,
// at a spacing of about `step`.
Ring wiggly(unsigned seed, float step, bool reverse) {
  std::mt19937 gen(seed);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  double amp[6], phase[6];
  for (int s = 0; s < 6; ++s) {
    amp[s] = 4.0 * std::pow(0.55, s) * u(gen);
    phase[s] = 6.283 * u(gen);
  }
  const double filament_at = 6.283 * u(gen);
  std::vector<std::pair<double, double>> dense;
  for (int k = 0; k < 200000; ++k) {
    const double t = 6.283185307179586 * k / 200000;
    double r = 30.0;
    for (int s = 0; s < 6; ++s) r += amp[s] * std::sin((3 << s) * t + phase[s]);
    const double d = std::remainder(t - filament_at, 6.283185307179586);
    r += 25.0 * std::exp(-std::pow(d / 0.004, 2));  // a filament about 0.2 wide
    dense.emplace_back(r * std::cos(t), 45.0 + r * std::sin(t));
  }
  Ring ring;
  double along = step;
  std::pair<double, double> last = dense[0];
  for (const auto& p : dense) {
    along += std::hypot(p.first - last.first, p.second - last.second);
    last = p;
    if (along < static_cast<double>(step)) continue;
    along = 0.0;
    ring.add(static_cast<float>(p.first), static_cast<float>(p.second));
  }
  if (reverse) {
    std::reverse(ring.x.begin() + 1, ring.x.end());
    std::reverse(ring.y.begin() + 1, ring.y.end());
  }
  ring.close();
  return ring;
}

TEST(PointTests, WigglyContoursNearAndFar) {
  static ContourIndex index;
  int answered = 0, asked = 0;
  for (unsigned seed = 1; seed <= 6; ++seed) {
    const Ring r = wiggly(seed, seed % 2 ? 0.15f : 0.4f, seed % 3 == 0);
    const float maxseg = r.maxseg();
    index.build(r.x.data(), r.y.data(), r.n(), maxseg);
    std::mt19937 gen(seed);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    std::vector<float> px, py;
    for (int trial = 0; trial < 3000; ++trial) {
      const int k = 1 + static_cast<int>(gen() % static_cast<unsigned>(r.n() - 1));
      const int j = 1 + static_cast<int>(gen() % static_cast<unsigned>(r.n() - 1));
      const float dx = r.x[k + 1] - r.x[k], dy = r.y[k + 1] - r.y[k];
      const float t = static_cast<float>(1 + trial % 20) / 21.0f;
      switch (trial % 5) {
        case 0:  // a chord sample, as the partner scan makes them
          px.push_back(t * (r.x[j] - r.x[k]) + r.x[k]);
          py.push_back(t * (r.y[j] - r.y[k]) + r.y[k]);
          break;
        case 1:  // on a segment
          px.push_back(t * dx + r.x[k]);
          py.push_back(t * dy + r.y[k]);
          break;
        case 2: {  // just off a segment, 1e-8 to 1e-1 of its length
          const float off = std::pow(10.0f, -1.0f - 7.0f * unit(gen)) * (trial % 2 ? 1.0f : -1.0f);
          px.push_back(r.x[k] + 0.5f * dx - off * dy);
          py.push_back(r.y[k] + 0.5f * dy + off * dx);
          break;
        }
        case 3:  // on a vertex
          px.push_back(r.x[k]);
          py.push_back(r.y[k]);
          break;
        default:  // anywhere near the curve
          px.push_back(r.x[k] + (2.0f * unit(gen) - 1.0f) * 3.0f);
          py.push_back(r.y[k] + (2.0f * unit(gen) - 1.0f) * 3.0f);
      }
    }
    answered += expect_all_agree(r, maxseg, index, px, py, "wiggly");
    asked += static_cast<int>(px.size());
    if (HasFailure()) return;
  }
  // Most answers next to the contour come from the raster, not from walks.
  EXPECT_GT(answered, asked / 2);
}

TEST(PointTests, RepeatedPointsAnsweredByTheRaster) {
  // Contours resampled from a finer curve repeat points where the curve is
  // steep. A repeated point is a step of length 0: it turns no vector and
  // crosses nothing, so the raster answers next to it, and the walk counts
  // it as no step at all (getangle gives exactly 0 for equal vectors).
  static ContourIndex index;
  const Ring base = wiggly(4, 0.3f, false);
  Ring r;
  for (int k = 1; k < base.n(); ++k) {
    r.add(base.x[k], base.y[k]);
    if (k % 3 == 0) r.add(base.x[k], base.y[k]);
  }
  r.close();
  const float maxseg = r.maxseg();
  index.build(r.x.data(), r.y.data(), r.n(), maxseg);
  std::vector<float> px, py;
  for (int k = 1; k < r.n(); ++k) {
    const float t = static_cast<float>(1 + k % 20) / 21.0f;
    const int j = 1 + (k * 7919) % (r.n() - 1);
    px.push_back(t * (r.x[j] - r.x[k]) + r.x[k]);  // chord samples
    py.push_back(t * (r.y[j] - r.y[k]) + r.y[k]);
    px.push_back(r.x[k] + 0.01f * static_cast<float>(k % 7 - 3));  // next to the repeats
    py.push_back(r.y[k] - 0.01f * static_cast<float>(k % 5 - 2));
  }
  const int answered = expect_all_agree(r, maxseg, index, px, py, "repeated points");
  EXPECT_GT(answered, static_cast<int>(px.size()) * 9 / 10);
}

TEST(PointTests, RasterRefusesWhatItsArgumentDoesNotCover) {
  Ring r = wiggly(3, 0.3f, false);
  static ContourIndex index;
  // A step as long as the raster's reasoning allows, and one beyond.
  index.build(r.x.data(), r.y.data(), r.n(), 3.9f);
  EXPECT_EQ(index.flag(0.0f, 45.0f), -1);
  index.build(r.x.data(), r.y.data(), r.n(), r.maxseg());
  EXPECT_EQ(index.flag(0.0f, 45.0f), 1);
  EXPECT_EQ(index.flag(2000.0f, 45.0f), -1);  // not an ordinary coordinate
  r.x[5] = 1.5e3f;                            // one vertex beyond the bound
  index.build(r.x.data(), r.y.data(), r.n(), 2000.0f);
  EXPECT_EQ(index.flag(0.0f, 45.0f), -1);
}

}  // namespace
}  // namespace tonguescan
