// Marching squares on small fields whose contours are known by hand.
#include <gtest/gtest.h>

#include <cmath>
#include <thread>
#include <vector>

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

// A saddle cell (corners above and below the threshold by turns) is joined
// by the mean of its corners, a mean on the threshold counting as below, as
// a node on it does: the line is that of a mean just below, not just above.
TEST(ClosedLines, ASaddleWhoseMeanIsTheThresholdJoinsAsBelow) {
  Field fld(10.0, 10.0, true);
  fld.fill([](double, double lat) { return lat; });
  const std::size_t nx = fld.grid.nx();
  const auto node = [&](double lon, double lat) {
    return static_cast<std::size_t>((lat + 90.0) / 10.0) * nx + static_cast<std::size_t>((lon + 180.0) / 10.0);
  };
  // Corners (0, 40) and (10, 50) above 45, (10, 40) and (0, 50) below: mean 45.
  auto with_mean = [&](double shift) {
    auto f = fld.f;
    f.values[node(0.0, 40.0)] = 50.0;
    f.values[node(0.0, 50.0)] = 40.0;
    f.values[node(10.0, 50.0)] = 50.0 + shift;
    return polar_contour(f, 45.0, Hemisphere::north);
  };
  const auto on = with_mean(0.0), below = with_mean(-1e-6), above = with_mean(1e-6);
  ASSERT_TRUE(on && below && above);
  const auto same = [](const ClosedLine& a, const ClosedLine& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t k = 0; k < a.size(); ++k)
      if (std::fabs(a.lon[k] - b.lon[k]) > 1e-4 || std::fabs(a.lat[k] - b.lat[k]) > 1e-4) return false;
    return true;
  };
  ASSERT_FALSE(same(*below, *above)) << "the two joins of the saddle must differ for this test to tell them apart";
  EXPECT_TRUE(same(*on, *below));
}

// A thread keeps the tracer's working arrays from one field to the next: a
// field's lines must not depend on what that thread traced before it (a
// larger grid, missing values, the same field, a grid traced in part).
TEST(ClosedLines, DoNotDependOnTheFieldsTracedBeforeInTheSameThread) {
  auto wavy = [](double lon, double lat) { return lat + 8.0 * std::sin(3.0 * lon * M_PI / 180.0); };
  Field small(10.0, 10.0, true);
  small.fill(wavy);
  Field large(2.0, 2.0, true);
  large.fill([](double lon, double lat) { return lat + 20.0 * std::cos(5.0 * lon * M_PI / 180.0); });
  Field holed = large;
  holed.f.grid = &holed.grid;
  for (std::size_t k = 0; k < holed.f.values.size(); k += 7) holed.f.values[k] = std::nan("");
  Field part(10.0, 10.0, false, 200.0);
  part.fill(wavy);

  std::vector<ClosedLine> fresh;
  std::thread([&] { fresh = closed_lines(small.f, 45.0, Hemisphere::north); }).join();
  ASSERT_FALSE(fresh.empty());
  auto same = [&](const std::vector<ClosedLine>& got) {
    ASSERT_EQ(got.size(), fresh.size());
    for (std::size_t n = 0; n < got.size(); ++n) {
      EXPECT_EQ(got[n].lon, fresh[n].lon);
      EXPECT_EQ(got[n].lat, fresh[n].lat);
      EXPECT_EQ(got[n].winding_deg, fresh[n].winding_deg);
    }
  };
  std::thread([&] {
    for (const Field* before : {&large, &holed, &small, &part}) {
      const auto lines = closed_lines(before->f, 45.0, Hemisphere::north);
      if (before == &large) {
        EXPECT_FALSE(lines.empty());
      }
      same(closed_lines(small.f, 45.0, Hemisphere::north));
    }
  }).join();
}

}  // namespace
}  // namespace tonguescan::extraction
