// Great-circle distance, polar projection, plane angle and cumulative length.
//
// Expected values are exact floats (hex literals where the last bit matters).
// Inputs go through opaque() so that the compiler cannot fold sinf/cosf at
// build time, which could round differently from the runtime library.
#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <vector>

#include "geometry/geometry.hpp"
#include "support/case_name.hpp"

namespace tonguescan {
namespace {

float opaque(float v) {
  volatile float t = v;
  return t;
}

// 6370 * 3.14159274 and 6370 * 1.57079637, rounded to float.
constexpr float antipodal_km = 20011.9453f;
constexpr float pole_to_equator_km = 10005.9727f;
static_assert(antipodal_km == 0x1.38afc8p+14f);
static_assert(pole_to_equator_km == 0x1.38afc8p+13f);
// 6370 * acos(1 - 2^-24): the distance of a point to itself when g comes out
// one unit in the last place below 1.
constexpr float one_ulp_below_km = 0x1.198452p+1f;  // 2.19935060

struct DistanceCase {
  const char* what;
  float lon1, lat1, lon2, lat2;
  float km;
};
void PrintTo(const DistanceCase& c, std::ostream* os) { *os << c.what; }

class Sdis : public ::testing::TestWithParam<DistanceCase> {};

TEST_P(Sdis, ExactDistance) {
  const DistanceCase& c = GetParam();
  const float d = sdis(opaque(c.lon1), opaque(c.lat1), opaque(c.lon2), opaque(c.lat2));
  EXPECT_EQ(d, c.km) << c.what << ": got " << std::hexfloat << d;
}

INSTANTIATE_TEST_SUITE_P(Cases, Sdis,
                         ::testing::Values(DistanceCase{"antipodes on the equator", 0, 0, 180, 0, antipodal_km},
                                           DistanceCase{"antipodes off the equator", 10, 30, -170, -30, antipodal_km},
                                           DistanceCase{"pole to pole", 0, 90, 0, -90, antipodal_km},
                                           // g rounds below -1 here: without the clamp acosf would give NaN.
                                           DistanceCase{"antipodes where g < -1", 0, 4, 180, -4, antipodal_km},
                                           DistanceCase{"north pole to equator", 0, 90, 37, 0, pole_to_equator_km},
                                           DistanceCase{"equator to south pole", 37, 0, 0, -90, pole_to_equator_km},
                                           DistanceCase{"quarter of the equator", 0, 0, 90, 0, pole_to_equator_km},
                                           DistanceCase{"self at 0", 20, 0, 20, 0, 0.0f},
                                           DistanceCase{"self at 30", 20, 30, 20, 30, 0.0f},
                                           DistanceCase{"self at 60", 20, 60, 20, 60, 0.0f},
                                           DistanceCase{"self at 90", 20, 90, 20, 90, 0.0f},
                                           // g rounds above 1 here: without the clamp acosf would give NaN.
                                           DistanceCase{"self at 4 where g > 1", -75, 4, -75, 4, 0.0f},
                                           DistanceCase{"self at 10", 20, 10, 20, 10, one_ulp_below_km},
                                           DistanceCase{"self at 45", 20, 45, 20, 45, one_ulp_below_km},
                                           DistanceCase{"self at 80", 20, 80, 20, 80, one_ulp_below_km},
                                           DistanceCase{"self at -45", -130, -45, -130, -45, one_ulp_below_km}),
                         test_support::NameFromWhat{});

TEST(Sdis, NeverNegativeNorNaN) {
  for (int lat = -90; lat <= 90; lat += 1) {
    for (int lon = -180; lon < 180; lon += 7) {
      const float la = opaque(static_cast<float>(lat) + 0.1f * static_cast<float>(lon % 3));
      const float lo = opaque(static_cast<float>(lon));
      const float self = sdis(lo, la, lo, la);
      // A few units in the last place below 1 in g give a few km, never less than 0.
      EXPECT_TRUE(self >= 0.0f && self < 5.0f) << lo << " " << la << " -> " << self;
      const float other = sdis(lo, la, opaque(lo + 181.0f), opaque(-la));
      EXPECT_TRUE(other >= 0.0f && other <= antipodal_km) << lo << " " << la << " -> " << other;
    }
  }
}

struct ProjectionCase {
  const char* what;
  float lat, lon;
  float x, y;
};
void PrintTo(const ProjectionCase& c, std::ostream* os) { *os << c.what; }

class LatlonToXy : public ::testing::TestWithParam<ProjectionCase> {};

TEST_P(LatlonToXy, ExactPoint) {
  const ProjectionCase& c = GetParam();
  float x = -1.0f, y = -1.0f;
  latlon_to_xy_point(opaque(c.lat), opaque(c.lon), x, y);
  EXPECT_EQ(x, c.x) << c.what << ": x " << std::hexfloat << x;
  EXPECT_EQ(y, c.y) << c.what << ": y " << std::hexfloat << y;
}

INSTANTIATE_TEST_SUITE_P(Cases, LatlonToXy,
                         ::testing::Values(ProjectionCase{"north pole", 90, 0, 0, 0},
                                           ProjectionCase{"north pole at another longitude", 90, 123, 0, 0},
                                           ProjectionCase{"longitude 0 on the equator", 0, 0, 0, 90},
                                           // 3.14159012 is not pi, so cos of the "right angle" is 1.3e-6, not 0.
                                           ProjectionCase{"longitude 90 on the equator", 0, 90, 90, 0x1.de7fep-14f},
                                           ProjectionCase{"latitude -30 gives radius 120", -30, 0, 0, 120},
                                           ProjectionCase{"latitude 60 at longitude 0", 60, 0, 0, 30},
                                           // Each step rounded to float, sine and cosine correctly rounded. At
                                           // these longitudes (pi' x lon) / 180 and pi' x (lon / 180) differ.
                                           ProjectionCase{"52.1N 100E", 52.1f, 100.0f, 0x1.2a9804p+5f, -0x1.a53286p+2f},
                                           ProjectionCase{"71.3N 123.4W", 71.3f, -123.4f, -0x1.f392dp+3f,
                                                          -0x1.49681cp+3f},
                                           ProjectionCase{"10S 12.7E", -10.0f, 12.7f, 0x1.5fc0eep+4f, 0x1.8636bep+6f}),
                         test_support::NameFromWhat{});

TEST(LatlonToXy, ArrayFormTakesLatitudesFirstAndCountsFromOne) {
  // Slot 0 and the slot after n carry sentinels that must survive.
  const std::vector<float> lat{99, 0, -30, 99};
  const std::vector<float> lon{99, 90, 180, 99};
  std::vector<float> x(4, 7.0f), y(4, 7.0f);
  float x_ref, y_ref;
  latlon_to_xy(lat.data(), lon.data(), x.data(), y.data(), 2);
  EXPECT_EQ(x[0], 7.0f);
  EXPECT_EQ(y[0], 7.0f);
  EXPECT_EQ(x[1], 90.0f);
  EXPECT_EQ(y[1], 0x1.de7fep-14f);
  latlon_to_xy_point(opaque(-30.0f), opaque(180.0f), x_ref, y_ref);
  EXPECT_EQ(x[2], x_ref);
  EXPECT_EQ(y[2], y_ref);
  EXPECT_FLOAT_EQ(std::hypot(x[2], y[2]), 120.0f);
  EXPECT_LT(y[2], 0.0f);  // longitude 180 lies along -y
  EXPECT_EQ(x[3], 7.0f);
  EXPECT_EQ(y[3], 7.0f);

  latlon_to_xy(lat.data(), lon.data(), x.data(), y.data(), 0);
  latlon_to_xy(lat.data(), lon.data(), x.data(), y.data(), -3);
  EXPECT_EQ(x[0], 7.0f);
  EXPECT_EQ(x[3], 7.0f);
}

struct AngleCase {
  const char* what;
  float ux, uy, vx, vy;
  float deg;
};
void PrintTo(const AngleCase& c, std::ostream* os) { *os << c.what; }

class GetangleExact : public ::testing::TestWithParam<AngleCase> {};

TEST_P(GetangleExact, ExactAngle) {
  const AngleCase& c = GetParam();
  float a = 12345.0f;
  getangle(opaque(c.ux), opaque(c.uy), opaque(c.vx), opaque(c.vy), a);
  EXPECT_EQ(a, c.deg) << c.what << ": got " << std::hexfloat << a;
  // +0 and -0 compare equal; the contract asks for +0 on a zero or parallel step.
  if (c.deg == 0.0f) {
    EXPECT_FALSE(std::signbit(a)) << c.what;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, GetangleExact,
    ::testing::Values(AngleCase{"u is zero", 0, 0, 1, 2, 0}, AngleCase{"v is zero", 3, -1, 0, 0, 0},
                      AngleCase{"both zero", 0, 0, 0, 0, 0}, AngleCase{"u too short to normalise", 1e-30f, 0, 0, 1, 0},
                      AngleCase{"quarter turn left", 1, 0, 0, 1, 90}, AngleCase{"quarter turn right", 1, 0, 0, -1, -90},
                      AngleCase{"quarter turn left, long vectors", 0, -250, 40, 0, 90},
                      AngleCase{"opposite", 1, 0, -1, 0, 180},
                      // d = (-1)(0) - (0)(1) = -0 - 0 = -0, which counts as d >= 0: +180, not -180.
                      AngleCase{"opposite with negative-zero sine", -1, 0, 1, 0, 180},
                      AngleCase{"parallel", 2, 3, 4, 6, 0},
                      // d = (1)(-0) - (0)(2) = -0: must stay in the first quadrant (+0), not -acos(1) = -0.
                      AngleCase{"parallel with negative-zero sine", 1, 0, 2, -0.0f, 0}),
    test_support::NameFromWhat{});

class GetangleQuadrant : public ::testing::TestWithParam<AngleCase> {};

TEST_P(GetangleQuadrant, SignAndSize) {
  // The last bits follow acosf; the quadrant and the sign are the contract here.
  const AngleCase& c = GetParam();
  float a = 0.0f;
  getangle(opaque(c.ux), opaque(c.uy), opaque(c.vx), opaque(c.vy), a);
  EXPECT_NEAR(a, c.deg, 1e-4f) << c.what;
}

// acos(0.6) = 53.1301024 degrees.
INSTANTIATE_TEST_SUITE_P(Cases, GetangleQuadrant,
                         ::testing::Values(AngleCase{"c > 0, d > 0", 1, 0, 3, 4, 53.1301024f},
                                           AngleCase{"c < 0, d > 0", 1, 0, -3, 4, 126.869898f},
                                           AngleCase{"c > 0, d < 0", 1, 0, 3, -4, -53.1301024f},
                                           AngleCase{"c < 0, d < 0", 1, 0, -3, -4, -126.869898f},
                                           AngleCase{"rotated frame, c < 0, d < 0", 0, 5, 4, -3, -126.869898f},
                                           AngleCase{"diagonal", 1, 0, 1, 1, 45.0f},
                                           AngleCase{"diagonal backwards", 1, 0, -1, -1, -135.0f},
                                           AngleCase{"from a diagonal, left", 1, 1, -1, 0, 135.0f},
                                           AngleCase{"from a diagonal, right", 1, 1, 0, -1, -135.0f}),
                         test_support::NameFromWhat{});

TEST(Contourlength, OnePointSetsOnlyTheFirstDistance) {
  const std::vector<float> lon{0, 12, 0}, lat{0, 34, 0};
  std::vector<float> dist{7, 7, 7};
  contourlength(lon.data(), lat.data(), dist.data(), 1);
  EXPECT_EQ(dist[0], 7.0f);
  EXPECT_EQ(dist[1], 0.0f);
  EXPECT_EQ(dist[2], 7.0f);
}

TEST(Contourlength, NoPointStillSetsTheFirstDistance) {
  const std::vector<float> lon{0, 12}, lat{0, 34};
  std::vector<float> dist{7, 7};
  contourlength(lon.data(), lat.data(), dist.data(), 0);
  EXPECT_EQ(dist[1], 0.0f);
}

TEST(Contourlength, RepeatedPointStaysAtZero) {
  // At 60N the self-distance is exactly 0.
  const std::vector<float> lon{0, 20, 20, 20, 20}, lat{0, 60, 60, 60, 60};
  std::vector<float> dist(5, 7.0f);
  contourlength(lon.data(), lat.data(), dist.data(), 4);
  for (int k = 1; k <= 4; ++k) EXPECT_EQ(dist[k], 0.0f) << k;
}

TEST(Contourlength, SumsGreatCircleStepsInFloat) {
  // A quarter of the equator and then up to the pole: two exact quarter arcs.
  const std::vector<float> lon{0, 0, 90, 90}, lat{0, 0, 0, 90};
  std::vector<float> dist(4, 7.0f);
  contourlength(lon.data(), lat.data(), dist.data(), 3);
  EXPECT_EQ(dist[1], 0.0f);
  EXPECT_EQ(dist[2], pole_to_equator_km);
  EXPECT_EQ(dist[3], antipodal_km);
}

}  // namespace
}  // namespace tonguescan
