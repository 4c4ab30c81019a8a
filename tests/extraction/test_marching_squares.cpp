// Marching squares on small fields whose contours are known by hand.
#include <gtest/gtest.h>

#include <cmath>

#include "extraction/marching_squares.hpp"

namespace tonguescan::extraction {
namespace {

struct Field {
  LonLatGrid grid;
  HorizontalField f;
  Field(double dlon, double dlat, bool periodic, double lon_span = 360.0) {
    for (double lon = -180.0; lon < -180.0 + lon_span - 1e-9; lon += dlon) grid.lon.push_back(lon);
    for (double lat = -90.0; lat <= 90.0 + 1e-9; lat += dlat) grid.lat.push_back(lat);
    grid.periodic = periodic;
    f.grid = &grid;
    f.values.assign(grid.nx() * grid.ny(), 0.0);
  }
  template <class F>
  void fill(F fn) {
    for (std::size_t j = 0; j < grid.ny(); ++j)
      for (std::size_t i = 0; i < grid.nx(); ++i) f.values[j * grid.nx() + i] = fn(grid.lon[i], grid.lat[j]);
  }
};

TEST(PolarContour, LatitudeCircleEastwardEitherSign) {
  for (double sign : {1.0, -1.0}) {
    for (Hemisphere hem : {Hemisphere::north, Hemisphere::south}) {
      Field fld(10.0, 10.0, true);
      fld.fill([&](double, double lat) { return sign * std::fabs(lat); });
      auto line = polar_contour(fld.f, sign * 45.0 + 0.0, hem);
      ASSERT_TRUE(line);
      ASSERT_EQ(line->size(), 36u);
      EXPECT_EQ(line->winding_deg, 360.0);
      for (std::size_t k = 0; k < line->size(); ++k) {
        EXPECT_EQ(line->lat[k], hem == Hemisphere::north ? 45.0 : -45.0);
        std::size_t next = (k + 1) % line->size();
        double step = std::fmod(line->lon[next] - line->lon[k] + 540.0, 360.0) - 180.0;
        EXPECT_EQ(step, 10.0);
      }
    }
  }
}

TEST(PolarContour, NoneOnPartialGridOrWithoutCrossing) {
  Field part(10.0, 10.0, false, 200.0);
  part.fill([](double, double lat) { return lat; });
  EXPECT_FALSE(polar_contour(part.f, 45.0, Hemisphere::north));
  Field flat(10.0, 10.0, true);
  flat.fill([](double, double lat) { return lat; });
  EXPECT_FALSE(polar_contour(flat.f, 95.0, Hemisphere::north));
  // a contour in the other hemisphere is not this one's
  EXPECT_FALSE(polar_contour(flat.f, -45.0, Hemisphere::north));
}

TEST(PolarContour, LongestOfSeveralAndClosedLoopsAreNotPolar) {
  Field fld(5.0, 5.0, true);
  // a band of high values between 40 and 70 N (two circles around the pole,
  // the one at lower latitude longer), and a closed bump at 20 N
  fld.fill([](double lon, double lat) {
    double band = std::exp(-std::pow((lat - 55.0) / 10.0, 2));
    double bump = std::exp(-(std::pow(lon / 10.0, 2) + std::pow((lat - 20.0) / 5.0, 2)));
    return band + bump;
  });
  auto all = closed_lines(fld.f, 0.5, Hemisphere::north);
  ASSERT_EQ(all.size(), 3u);
  auto line = polar_contour(fld.f, 0.5, Hemisphere::north);
  ASSERT_TRUE(line);
  EXPECT_LT(line->lat[0], 55.0);
  EXPECT_EQ(line->winding_deg, 360.0);
}

TEST(PolarContour, PoleRowIsOnePoint) {
  // Values along the pole row differ (as rounding in a file can make them);
  // the contour near the pole must not run along the pole itself.
  Field fld(10.0, 10.0, true);
  fld.fill([](double lon, double lat) { return lat == 90.0 ? 100.0 + lon / 1000.0 : lat; });
  auto line = polar_contour(fld.f, 100.05, Hemisphere::north);
  EXPECT_FALSE(line);  // the mean pole value 99.995 lies below the threshold
  auto near = polar_contour(fld.f, 85.0, Hemisphere::north);
  ASSERT_TRUE(near);
  ASSERT_EQ(near->size(), 36u);
  for (double lat : near->lat) EXPECT_EQ(lat, near->lat[0]);  // one pole value: a latitude circle
}

TEST(ClosedLines, MissingCornerEndsTheLine) {
  Field fld(10.0, 10.0, true);
  fld.fill([](double, double lat) { return lat; });
  auto missing = fld.f;
  missing.values[static_cast<std::size_t>(13 * 36 + 4)] = std::nan("");  // a node at 40 N next to the 45 N line
  EXPECT_FALSE(polar_contour(missing, 45.0, Hemisphere::north));
  EXPECT_TRUE(polar_contour(missing, 65.0, Hemisphere::north));
}

TEST(ClosedLines, NodeOnTheThresholdGivesEachCrossingOnce) {
  Field fld(10.0, 10.0, true);
  fld.fill([](double lon, double lat) { return lat + (lon == 0.0 ? 5.0 : 0.0); });
  // the node (0, 40) has value 45: exactly on the contour
  auto line = polar_contour(fld.f, 45.0, Hemisphere::north);
  ASSERT_TRUE(line);
  for (std::size_t k = 0; k < line->size(); ++k) {
    std::size_t next = (k + 1) % line->size();
    EXPECT_FALSE(line->lon[k] == line->lon[next] && line->lat[k] == line->lat[next]) << k;
  }
}

}  // namespace
}  // namespace tonguescan::extraction
