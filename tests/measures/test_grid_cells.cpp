// Cell counts and cell areas of a streamer grid.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "measures/centroid.hpp"
#include "measures/grid_cells.hpp"
#include "witness.hpp"

namespace tonguescan {
namespace {

using testing::exact;
using testing::run_tool;

constexpr double pi = 3.14159265358979323846;

struct Field {
  int nx, ny;
  float lon0, lat0, d;
  std::vector<float> cells;
  Field(int nx_, int ny_, float lon0_, float lat0_, float d_)
      : nx(nx_), ny(ny_), lon0(lon0_), lat0(lat0_), d(d_), cells(static_cast<std::size_t>(nx_ * ny_), 0.0f) {}
  float& at(int i, int j) { return cells[static_cast<std::size_t>((j - 1) * nx + (i - 1))]; }
  MarkedGrid grid() const { return {cells, lon0, lat0, d, d, nx, ny}; }
};

// Values round to their number as the cell list reads them; anything that
// is no streamer number of this run counts for none.
TEST(TallyCells, CountsByRoundedNumber) {
  Field f(6, 4, 0.0f, 0.0f, 1.0f);
  f.at(1, 1) = 1.0f;
  f.at(2, 1) = 1.0f;
  f.at(3, 2) = 2.0f;
  f.at(4, 2) = 2.4f;                                     // rounds to 2
  f.at(5, 2) = 2.5f;                                     // halves away from zero: 3
  f.at(6, 2) = -1.0f;                                    // no number
  f.at(1, 3) = std::numeric_limits<float>::quiet_NaN();  // no number
  f.at(2, 3) = 3.0e10f;                                  // too large for any number
  f.at(3, 3) = 4.0f;                                     // above the highest number
  const auto t = tally_cells(f.grid(), 3);
  ASSERT_EQ(t.size(), 4u);
  EXPECT_EQ(t[1].cells, 2);
  EXPECT_EQ(t[2].cells, 2);
  EXPECT_EQ(t[3].cells, 1);
  EXPECT_DOUBLE_EQ(t[1].area_km2, 2.0 * cell_area_km2(f.grid(), 1));
  EXPECT_DOUBLE_EQ(t[3].area_km2, cell_area_km2(f.grid(), 2));
  EXPECT_TRUE(tally_cells(f.grid(), 0).size() == 1u);
}

TEST(TallyCells, RejectsAGridSmallerThanItsSize) {
  Field f(3, 3, 0.0f, 0.0f, 1.0f);
  MarkedGrid g = f.grid();
  g.ny = 4;
  EXPECT_THROW(tally_cells(g, 1), std::invalid_argument);
  g.ny = -1;
  EXPECT_THROW(tally_cells(g, 1), std::invalid_argument);
}

// The cell of a row between its parallels and meridians: GeographicLib's
// planimeter with rhumb-line edges (a rhumb line along a parallel is the
// parallel) is the witness, also for the rows clipped at the poles.
TEST(CellArea, AgainstRhumbPlanimeter) {
  SKIP_WITHOUT_TOOLS();
  Field in(241, 121, -180.0f, -90.0f, 1.5f);
  Field out(720, 361, -180.0f, -90.0f, 0.5f);
  for (Field* f : {&in, &out}) {
    for (int j : {1, 2, f->ny / 2, f->ny / 2 + 1, f->ny - 7, f->ny}) {
      const double lat = static_cast<double>(static_cast<float>(j - 1) * f->d + f->lat0);
      const double h = static_cast<double>(f->d) / 2.0;
      const double s = std::max(-90.0, lat - h), n = std::min(90.0, lat + h);
      const std::string w = exact(-h), e = exact(h);
      const auto got = run_tool("Planimeter -e 6370000 0 -p 9 -R",
                                {exact(s) + " " + w, exact(s) + " " + e, exact(n) + " " + e, exact(n) + " " + w});
      ASSERT_EQ(got.size(), 1u);
      const double witness_km2 = std::fabs(got[0][2]) / 1.0e6;
      EXPECT_NEAR(cell_area_km2(f->grid(), j), witness_km2, 1e-9 * witness_km2) << "row " << j;
    }
  }
}

// One turn of cells covers the sphere once.
TEST(CellArea, OneTurnOfTheGlobeIsTheSphere) {
  Field out(720, 361, -180.0f, -90.0f, 0.5f);
  std::fill(out.cells.begin(), out.cells.end(), 1.0f);
  const auto t = tally_cells(out.grid(), 1);
  const double sphere = 4.0 * pi * 6370.0 * 6370.0;
  EXPECT_EQ(t[1].cells, 720 * 361);
  EXPECT_NEAR(t[1].area_km2, sphere, 1e-9 * sphere);
}

// The global grid of 241 columns at 1.5 degrees has its last column on the
// meridian of its first: a cell marked in both is one place, counted as two
// cells but its area once.
TEST(CellArea, RepeatedColumnAddsNoArea) {
  Field in(241, 121, -180.0f, -90.0f, 1.5f);
  std::fill(in.cells.begin(), in.cells.end(), 1.0f);
  auto t = tally_cells(in.grid(), 1);
  const double sphere = 4.0 * pi * 6370.0 * 6370.0;
  EXPECT_EQ(t[1].cells, 241 * 121);
  EXPECT_NEAR(t[1].area_km2, sphere, 1e-9 * sphere);

  Field edge(241, 121, -180.0f, -90.0f, 1.5f);
  edge.at(1, 100) = 2.0f;
  edge.at(241, 100) = 2.0f;
  edge.at(241, 101) = 2.0f;  // its twin in column 1 is not marked: a place of its own
  edge.at(1, 102) = 1.0f;
  edge.at(241, 102) = 2.0f;  // twin holds another number
  t = tally_cells(edge.grid(), 2);
  EXPECT_EQ(t[2].cells, 4);
  EXPECT_DOUBLE_EQ(t[2].area_km2,
                   cell_area_km2(edge.grid(), 100) + cell_area_km2(edge.grid(), 101) + cell_area_km2(edge.grid(), 102));
}

// The first moment integrates the unit vector over each cell exactly: the
// northern rows from 0.5 degrees (the band from 0.25 to 90) have the moment
// pi r^2 (1 - sin^2 0.25) along the axis and none across it, and the
// centroid of a band is its pole. Numbers stored as int16, as the
// climatology's file holds them, tally as their float grid.
TEST(CellMoment, OfABandIsItsAnalyticMomentAndItsPoleIsItsCentroid) {
  Field f(720, 361, -180.0f, -90.0f, 0.5f);
  std::vector<std::int16_t> numbers(f.cells.size(), 0);
  for (int j = 1; j <= 361; ++j)
    for (int i = 1; i <= 720; ++i) {
      const float lat = static_cast<float>(j - 1) * 0.5f - 90.0f;
      const int number = lat >= 0.5f ? 1 : (lat <= -45.0f && i <= 360 ? 2 : 0);
      f.at(i, j) = static_cast<float>(number);
      numbers[static_cast<std::size_t>((j - 1) * 720 + (i - 1))] = static_cast<std::int16_t>(number);
    }
  const auto t = tally_cells(f.grid(), 2);
  const double r2 = 6370.0 * 6370.0, s = std::sin(0.25 * pi / 180.0);
  const double z = pi * r2 * (1.0 - s * s);
  EXPECT_NEAR(t[1].moment[2], z, 1e-9 * z);
  EXPECT_NEAR(t[1].moment[0], 0.0, 1e-9 * z);
  EXPECT_NEAR(t[1].moment[1], 0.0, 1e-9 * z);
  // Half a southern cap (the cells of longitudes -180 .. -0.5, which span
  // -180.25 .. -0.25): its centroid lies on their middle meridian, south of
  // the cap's edge.
  const Direction c = direction_of(t[2].moment);
  EXPECT_NEAR(c.lon_deg, -90.25, 1e-9);
  EXPECT_LT(c.lat_deg, -45.0);
  const NumberGrid stored{numbers, -180.0f, -90.0f, 0.5f, 0.5f, 720, 361};
  const auto same = tally_cells(stored, 2);
  for (int n = 1; n <= 2; ++n) {
    EXPECT_EQ(same[static_cast<std::size_t>(n)].cells, t[static_cast<std::size_t>(n)].cells);
    EXPECT_EQ(same[static_cast<std::size_t>(n)].area_km2, t[static_cast<std::size_t>(n)].area_km2);
    EXPECT_EQ(same[static_cast<std::size_t>(n)].moment, t[static_cast<std::size_t>(n)].moment);
  }
}

}  // namespace
}  // namespace tonguescan
