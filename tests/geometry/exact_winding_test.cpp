// The exact point test: the orientation predicate against an integer
// witness (its filter and its fallback), the crossing rule's half-open
// convention and its on-polygon cases, the band index against the plain
// loop over every edge, and the one kind of point where it and the legacy
// walk part: within rounding of an edge.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "geometry/exact_winding.hpp"
#include "geometry/inout.hpp"
#include "geometry/plane_ring.hpp"

namespace tonguescan {
namespace {

using testing::Ring;

__extension__ typedef __int128 int128;
__extension__ typedef unsigned __int128 uint128;

// |a| |b| for |a|, |b| < 2^127, as 256 bits (high, low).
struct Wide {
  uint128 high, low;
  bool operator<(const Wide& o) const { return high != o.high ? high < o.high : low < o.low; }
};
Wide magnitude_product(int128 a, int128 b) {
  const uint128 x = static_cast<uint128>(a < 0 ? -a : a), y = static_cast<uint128>(b < 0 ? -b : b);
  const uint128 mask = ~static_cast<std::uint64_t>(0);
  const uint128 x0 = x & mask, x1 = x >> 64, y0 = y & mask, y1 = y >> 64;
  const uint128 p00 = x0 * y0, p01 = x0 * y1, p10 = x1 * y0, p11 = x1 * y1;
  const uint128 middle = (p00 >> 64) + (p01 & mask) + (p10 & mask);
  return {p11 + (p01 >> 64) + (p10 >> 64) + (middle >> 64), (middle << 64) | (p00 & mask)};
}

// The orientation sign in integers: every coordinate scaled by 2^scale is an
// integer below 2^120 (checked), its differences below 2^121, and the two
// products of step 1 are compared in 256 bits. An independent witness.
int witness_sign(float ax, float ay, float bx, float by, float px, float py, int scale) {
  auto integer = [scale](float v) {
    const long double s = std::ldexp(static_cast<long double>(v), scale);
    EXPECT_EQ(s, std::trunc(s)) << "not an integer at this scale: " << v;
    EXPECT_LT(std::fabs(s), 0x1p120L);
    // Exact: s has at most 24 significant bits.
    const int e = std::ilogb(s);
    if (s == 0) return static_cast<int128>(0);
    const int128 m = static_cast<int128>(std::ldexp(s, 30 - e));  // 31-bit integer
    return e >= 30 ? m << (e - 30) : m >> (30 - e);
  };
  const int128 d1 = integer(bx) - integer(ax), d2 = integer(py) - integer(ay);
  const int128 d3 = integer(by) - integer(ay), d4 = integer(px) - integer(ax);
  const int s1 = (d1 > 0) == (d2 > 0) ? 1 : -1, s2 = (d3 > 0) == (d4 > 0) ? 1 : -1;
  const bool zero1 = d1 == 0 || d2 == 0, zero2 = d3 == 0 || d4 == 0;
  if (zero1 && zero2) return 0;
  if (zero1) return -s2;
  if (zero2) return s1;
  if (s1 != s2) return s1;  // opposite signs: the difference has the first's sign
  const Wide l = magnitude_product(d1, d2), r = magnitude_product(d3, d4);
  if (!(l < r) && !(r < l)) return 0;
  return (r < l) ? s1 : -s1;
}

// The sign the filter's formula would give without its error bound.
int naive_double_sign(float ax, float ay, float bx, float by, float px, float py) {
  const double det =
      (static_cast<double>(bx) - static_cast<double>(ax)) * (static_cast<double>(py) - static_cast<double>(ay)) -
      (static_cast<double>(by) - static_cast<double>(ay)) * (static_cast<double>(px) - static_cast<double>(ax));
  return det > 0 ? 1 : (det < 0 ? -1 : 0);
}

struct OrientationCase {
  const char* name;
  float ax, ay, bx, by, px, py;
  int sign;
  bool filter_decides;
};
// Failure messages and test lists name the case, not its bytes.
void PrintTo(const OrientationCase& c, std::ostream* os) { *os << c.name; }

class Orientation : public ::testing::TestWithParam<OrientationCase> {};

TEST_P(Orientation, FilterAndFallbackGiveTheExactSign) {
  const OrientationCase& c = GetParam();
  EXPECT_EQ(orientation_sign(c.ax, c.ay, c.bx, c.by, c.px, c.py), c.sign);
  EXPECT_EQ(orientation_sign_expansion(c.ax, c.ay, c.bx, c.by, c.px, c.py), c.sign);
  const int filtered = orientation_sign_filtered(c.ax, c.ay, c.bx, c.by, c.px, c.py);
  if (c.filter_decides) {
    EXPECT_EQ(filtered, c.sign);
  } else {
    EXPECT_EQ(filtered, 2) << "the case must reach the fallback";
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, Orientation,
                         ::testing::Values(OrientationCase{"left", 0, 0, 1, 0, 0.5f, 1, 1, true},
                                           OrientationCase{"right", 0, 0, 1, 0, 0.5f, -1, -1, true},
                                           OrientationCase{"collinear", 1, 1, 3, 3, 2, 2, 0, false},
                                           OrientationCase{"collinear_beyond_the_ends", 1, 1, 3, 3, 7, 7, 0, false},
                                           OrientationCase{"repeated_point", 2, 5, 2, 5, 1, 1, 0, false},
                                           // One ulp off the line y = x at 1: exact in double, the filter decides.
                                           OrientationCase{"one_ulp_left", 0, 0, 4, 4, 1, 0x1.000002p+0f, 1, true},
                                           OrientationCase{"one_ulp_right", 0, 0, 4, 4, 0x1.000002p+0f, 1, -1, true},
                                           // Far from the origin: differences that double rounds.
                                           OrientationCase{"far_and_tiny", 0x1.8p+100f, 0x1.8p+100f, -0x1.8p+100f,
                                                           -0x1.8p+100f, 0x1p-100f, 0x1.000002p-100f, -1, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Orientation, NearCollinearTriplesWithTinyCoordinatesAgreeWithTheIntegerWitness) {
  // Points on a line y = k x through a tiny point (coordinates near 2^-60
  // to 2^-30) and two ordinary ones (1 to 2^6), with k = 3, 5 or 7: every
  // coordinate is a float, the triple exactly collinear, but the double
  // differences of tiny and ordinary coordinates round, each its own way.
  // Half the triples have the tiny point moved by one ulp off the line: an
  // orientation of about 2^-64 against products of about 1.
  std::mt19937 rng(24);
  std::uniform_int_distribution<int> tiny_exponent(-60, -30), exponent(0, 6);
  std::uniform_int_distribution<std::uint32_t> mantissa(0, (1u << 20) - 1);
  auto value = [&](int e) {
    const float v = std::ldexp(1.0f + static_cast<float>(mantissa(rng)) * 0x1p-20f, e);
    return rng() % 2 ? v : -v;
  };
  int fallbacks = 0, naive_wrong = 0, nonzero = 0;
  const int cases = 20000;
  for (int c = 0; c < cases; ++c) {
    const float k = static_cast<float>(3 + 2 * (c % 3));
    const float s = value(tiny_exponent(rng)), v = value(exponent(rng)), w = value(exponent(rng));
    float ax = s, ay = k * s;
    if (c % 2 == 1) ay = std::nextafter(ay, c % 4 == 1 ? 1.0f : -1.0f);
    const float bx = v, by = k * v, px = w, py = k * w;
    // Multiples of 2^-83 below 2^10: integers below 2^93 at scale 83.
    const int expected = witness_sign(ax, ay, bx, by, px, py, 83);
    ASSERT_EQ(orientation_sign(ax, ay, bx, by, px, py), expected) << c;
    if (orientation_sign_filtered(ax, ay, bx, by, px, py) == 2) ++fallbacks;
    if (naive_double_sign(ax, ay, bx, by, px, py) != expected) ++naive_wrong;
    if (expected != 0) ++nonzero;
  }
  // The fallback is taken, doubles alone would err, and the moved points
  // are seen off the line.
  EXPECT_GT(fallbacks, cases / 2);
  EXPECT_GT(naive_wrong, cases / 10);
  EXPECT_GT(nonzero, cases / 4);
}

Ring square(bool counter_clockwise) {
  Ring r;
  if (counter_clockwise) {
    r.add(0, 0), r.add(10, 0), r.add(10, 10), r.add(0, 10);
  } else {
    r.add(0, 0), r.add(0, 10), r.add(10, 10), r.add(10, 0);
  }
  r.close();
  return r;
}

struct WindingCase {
  const char* name;
  float px, py;
  int ccw_number;  // winding number for the counter-clockwise square
  bool on_polygon;
};
// Failure messages and test lists name the case, not its bytes.
void PrintTo(const WindingCase& c, std::ostream* os) { *os << c.name; }

class SquareWinding : public ::testing::TestWithParam<WindingCase> {};

TEST_P(SquareWinding, HalfOpenCrossingsAndPointsOnThePolygon) {
  const WindingCase& c = GetParam();
  for (const bool ccw : {true, false}) {
    const Ring r = square(ccw);
    const Winding w = polygon_winding(r.x.data(), r.y.data(), 1, r.n(), c.px, c.py);
    auto index = std::make_unique<BandIndex>();
    index->build(r.x.data(), r.y.data(), 1, r.n());
    const Winding b = index->winding(r.x.data(), r.y.data(), c.px, c.py);
    EXPECT_EQ(w.on_polygon, c.on_polygon) << (ccw ? "ccw" : "cw");
    EXPECT_EQ(b.on_polygon, c.on_polygon) << (ccw ? "ccw" : "cw");
    if (!c.on_polygon) {
      EXPECT_EQ(w.number, ccw ? c.ccw_number : -c.ccw_number);
      EXPECT_EQ(b.number, w.number);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SquareWinding,
    ::testing::Values(WindingCase{"centre", 5, 5, 1, false}, WindingCase{"outside_right", 20, 5, 0, false},
                      WindingCase{"outside_left_on_a_vertex_row", -5, 10, 0, false},
                      WindingCase{"outside_left_on_the_bottom_row", -5, 0, 0, false},
                      WindingCase{"inside_just_above_the_bottom", 5, 0x1p-140f, 1, false},
                      WindingCase{"above", 5, 11, 0, false}, WindingCase{"on_an_edge", 10, 5, 0, true},
                      WindingCase{"on_a_horizontal_edge", 5, 10, 0, true}, WindingCase{"on_a_vertex", 0, 0, 0, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PolygonWinding, ALoopTwiceAroundCountsTwo) {
  Ring r;
  for (int lap = 0; lap < 2; ++lap) {
    for (int k = 0; k < 7; ++k) {
      const float a = static_cast<float>(k) * 0.8975979f;
      r.add(cosf(a) * 5.0f, sinf(a) * 5.0f);
    }
  }
  r.close();
  EXPECT_EQ(polygon_winding(r.x.data(), r.y.data(), 1, r.n(), 0.5f, 0.25f).number, 2);
}

TEST(PolygonWinding, NotFiniteIsLeftToTheCaller) {
  Ring r = square(true);
  r.x[2] = NAN;
  EXPECT_FALSE(polygon_winding(r.x.data(), r.y.data(), 1, r.n(), 5, 5).decided);
  const Ring s = square(true);
  EXPECT_FALSE(polygon_winding(s.x.data(), s.y.data(), 1, s.n(), INFINITY, 5).decided);
}

// Random polygons of many sizes, with repeated points, one very long edge
// (a gap) or a stray vertex, and test points on vertex rows, near edges and
// on them: the bands give the plain loop's answer everywhere.
TEST(BandIndex, EqualsTheLoopOverEveryEdge) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> uni(-1.0f, 1.0f);
  auto index = std::make_unique<BandIndex>();
  int on = 0, nonzero = 0, with_bands = 0;
  for (int shape = 0; shape < 60; ++shape) {
    const int n = 3 + shape * 17;
    Ring r;
    for (int k = 0; k < n; ++k) {
      const float a = 6.2831853f * static_cast<float>(k) / static_cast<float>(n);
      const float rad = 40.0f + 10.0f * uni(rng);
      r.add(rad * cosf(a), rad * sinf(a));
      if (k % 11 == 3) r.add(r.x.back(), r.y.back());  // repeated point
    }
    if (shape % 3 == 1) r.x[static_cast<std::size_t>(n / 2)] = 170.0f;  // stray vertex
    if (shape % 3 == 2) {
      r.x.erase(r.x.begin() + 2, r.x.begin() + 2 + n / 4);  // a gap
      r.y.erase(r.y.begin() + 2, r.y.begin() + 2 + n / 4);
    }
    r.close();
    index->build(r.x.data(), r.y.data(), 1, r.n());
    if (index->bands() > 1) ++with_bands;
    for (int q = 0; q < 400; ++q) {
      float px = 60.0f * uni(rng), py = 60.0f * uni(rng);
      const int k = 1 + static_cast<int>(rng() % static_cast<unsigned>(r.n() - 1));
      if (q % 4 == 1) py = r.y[static_cast<std::size_t>(k)];  // on a vertex row
      if (q % 4 == 2) {
        const float t = 0.5f * (uni(rng) + 1.0f);  // on or within rounding of an edge
        px = t * (r.x[static_cast<std::size_t>(k + 1)] - r.x[static_cast<std::size_t>(k)]) +
             r.x[static_cast<std::size_t>(k)];
        py = t * (r.y[static_cast<std::size_t>(k + 1)] - r.y[static_cast<std::size_t>(k)]) +
             r.y[static_cast<std::size_t>(k)];
      }
      if (q % 4 == 3) px = r.x[static_cast<std::size_t>(k)], py = r.y[static_cast<std::size_t>(k)];  // a vertex
      const Winding w = polygon_winding(r.x.data(), r.y.data(), 1, r.n(), px, py);
      const Winding b = index->winding(r.x.data(), r.y.data(), px, py);
      ASSERT_EQ(b.on_polygon, w.on_polygon) << "shape " << shape << " query " << q;
      if (!w.on_polygon) {
        ASSERT_EQ(b.number, w.number) << "shape " << shape << " query " << q;
      }
      on += w.on_polygon;
      nonzero += !w.on_polygon && w.number != 0;
    }
  }
  EXPECT_GT(on, 100);
  EXPECT_GT(nonzero, 1000);
  EXPECT_EQ(with_bands, 60);
}

TEST(BandIndex, FewerBandsWhenTheListsWouldOverflow) {
  // A zigzag whose every edge spans the whole height: as many bands as
  // edges would list edges^2 entries.
  Ring r;
  const int n = 30000;
  for (int k = 0; k < n; ++k) r.add(static_cast<float>(k) * 0.01f, k % 2 ? 50.0f : -50.0f);
  r.add(150.0f, 60.0f);
  r.close();
  auto index = std::make_unique<BandIndex>();
  index->build(r.x.data(), r.y.data(), 1, r.n());
  ASSERT_GT(index->bands(), 0);
  EXPECT_LE(static_cast<long>(index->bands()) * n, static_cast<long>(BandIndex::max_entries));
  for (const float py : {-50.0f, 0.0f, 12.5f, 50.0f}) {
    for (const float px : {-1.0f, 10.005f, 100.0f, 149.0f}) {
      const Winding w = polygon_winding(r.x.data(), r.y.data(), 1, r.n(), px, py);
      const Winding b = index->winding(r.x.data(), r.y.data(), px, py);
      EXPECT_EQ(b.on_polygon, w.on_polygon);
      EXPECT_EQ(b.number, w.number);
    }
  }
}

// The constructed contour where the two tests part: a quadrilateral whose
// first edge runs from a to b, its other points to the left of it, and a
// point p that the float t (b - a) + a puts within rounding of that edge
// (the chord test's samples are made the same way).
TEST(ExactPointTest, DiffersFromTheLegacyWalkOnlyWithinRoundingOfAnEdgeAndIsRight) {
  const float ax = 0x1.7fba7p+3f, ay = 0x1.bd315p+4f, bx = -0x1.c1a094p+4f, by = -0x1.d200a2p+5f;
  const float px = -0x1.24954p-2f, py = 0x1.7789p+0f;
  Ring r;
  r.add(ax, ay);
  r.add(bx, by);
  r.add(bx - (by - ay), by + (bx - ax));
  r.add(ax - (by - ay), ay + (bx - ax));
  r.close();
  // p lies right of a -> b (the witness, in integers: every coordinate is
  // a multiple of 2^-25 and below 2^7), so outside the polygon, which lies
  // to the left of that edge and is convex. It is 6e-8 from the edge.
  ASSERT_EQ(witness_sign(ax, ay, bx, by, px, py, 25), -1);
  int legacy = -1, exact = -1;
  check_point_inout(legacy, px, py, r.x.data(), r.y.data(), r.n(), r.maxseg());
  check_point_inout_exact(exact, px, py, r.x.data(), r.y.data(), r.n(), r.maxseg());
  EXPECT_EQ(legacy, 1) << "the float angle sum turns the near half turn the wrong way";
  EXPECT_EQ(exact, 0) << "outside, as the witness says";
  // Away from the edge the two agree.
  for (const float f : {0.25f, 0.5f, 0.75f}) {
    const float qx = f * (r.x[3] - r.x[1]) + r.x[1], qy = f * (r.y[3] - r.y[1]) + r.y[1];
    check_point_inout(legacy, qx, qy, r.x.data(), r.y.data(), r.n(), r.maxseg());
    check_point_inout_exact(exact, qx, qy, r.x.data(), r.y.data(), r.n(), r.maxseg());
    EXPECT_EQ(exact, 1);
    EXPECT_EQ(legacy, exact);
  }
}

TEST(ExactPointTest, APointOnTheContourKeepsTheLegacyDecision) {
  // On an edge, on a vertex, and a contour of one point: the walk's sum
  // decides (a zero vector or a half turn), whatever it says.
  const Ring r = square(true);
  const float maxseg = r.maxseg();
  struct Point {
    float x, y;
  };
  for (const Point p : {Point{10, 5}, Point{5, 10}, Point{0, 0}, Point{10, 10}, Point{0, 3}}) {
    int legacy = -1, exact = -1;
    check_point_inout(legacy, p.x, p.y, r.x.data(), r.y.data(), r.n(), maxseg);
    check_point_inout_exact(exact, p.x, p.y, r.x.data(), r.y.data(), r.n(), maxseg);
    EXPECT_EQ(exact, legacy) << p.x << " " << p.y;
  }
  // On the bottom edge the half turn counts +180: inside for the legacy
  // walk, which the exact test keeps.
  int flag = -1;
  check_point_inout_exact(flag, 5, 0, r.x.data(), r.y.data(), r.n(), maxseg);
  EXPECT_EQ(flag, 1);
  Ring one;
  one.add(3, 4);
  check_point_inout_exact(flag, 3, 4, one.x.data(), one.y.data(), one.n(), 0.0f);
  EXPECT_EQ(flag, 0);
}

TEST(ExactPointTest, AnUnclosedListKeepsTheLegacyWalk) {
  Ring r;
  r.add(0, 0), r.add(10, 0), r.add(10, 10), r.add(0, 10);  // not closed
  int legacy = -1, exact = -1;
  check_point_inout(legacy, 5, 5, r.x.data(), r.y.data(), r.n(), r.maxseg());
  check_point_inout_exact(exact, 5, 5, r.x.data(), r.y.data(), r.n(), r.maxseg());
  EXPECT_EQ(exact, legacy);
}

TEST(PointTestOption, ParsesItsTwoNames) {
  PointTest t = PointTest::legacy;
  EXPECT_TRUE(parse_point_test("exact", t));
  EXPECT_EQ(t, PointTest::exact);
  EXPECT_STREQ(point_test_name(t), "exact");
  EXPECT_TRUE(parse_point_test("legacy", t));
  EXPECT_EQ(t, PointTest::legacy);
  EXPECT_FALSE(parse_point_test("Exact", t));
  EXPECT_FALSE(parse_point_test("", t));
}

}  // namespace
}  // namespace tonguescan
