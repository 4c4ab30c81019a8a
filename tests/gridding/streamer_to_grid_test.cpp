// Rasterising numbered streamers: which cells are marked, the latitude bands,
// the missing-streamer report and the mirroring of southern contours.
//
// The contours are built by hand in longitude and latitude: a latitude circle
// with rectangular tongues whose sides run along meridians, placed between
// grid lines so that no cell lies on a polygon edge. Expected cells follow
// from that geometry (worked out in the comments), or from an independent
// even-odd point-in-polygon test in the plane.
#include "gridding/streamer_to_grid.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "geometry/geometry.hpp"
#include "support/case_name.hpp"

namespace tonguescan {
namespace {

constexpr const char* missing_line = " Error in gridding... Missing streamer\n";

// Contour arrays counted from 1; every array holds exactly n + 1 entries so
// that the sanitizer build catches a read beyond point n.
struct Contour {
  std::vector<float> lon{0.0f}, lat{0.0f}, x, y;
  std::vector<int> label{0};

  int n() const { return static_cast<int>(lon.size()) - 1; }
  void add(float lo, float la, int lab = 0) {
    lon.push_back(lo);
    lat.push_back(la);
    label.push_back(lab);
  }
  // Closes the ring as the driver does (last point = first, unlabelled) and
  // projects it from absolute latitudes.
  void finish() {
    add(lon[1], lat[1], 0);
    project();
  }
  void project() {
    std::vector<float> abs_lat(lat.size());
    for (std::size_t k = 0; k < lat.size(); ++k) abs_lat[k] = std::fabs(lat[k]);
    x.assign(lat.size(), 0.0f);
    y.assign(lat.size(), 0.0f);
    latlon_to_xy(abs_lat.data(), lon.data(), x.data(), y.data(), n());
  }
  // The same contour in the other hemisphere: latitudes negated, x and y kept.
  Contour mirrored() const {
    Contour c = *this;
    for (float& la : c.lat) la = -la;
    return c;
  }
};

// A tongue of the circle at latitude `base`, between meridians `west` and
// `east`, reaching latitude `tip` (south of base or north of it). Its run
// goes down the west side from one degree off the circle, along the tip every
// `tip_step` degrees, and back up the east side; the polygon is closed by the
// chord between the two points one degree off the circle.
struct Tongue {
  float west, east, tip;
  int label;
  float tip_step = 1.0f;
};

void add_run(Contour& c, float base, const Tongue& t) {
  const float dir = t.tip > base ? 1.0f : -1.0f;
  std::vector<float> side;
  for (float la = base + dir; dir * (t.tip - la) > 0.0f; la += dir) side.push_back(la);
  for (float la : side) c.add(t.west, la, t.label);
  c.add(t.west, t.tip, t.label);
  for (float lo = t.west + t.tip_step; lo < t.east; lo += t.tip_step) c.add(lo, t.tip, t.label);
  c.add(t.east, t.tip, t.label);
  for (auto it = side.rbegin(); it != side.rend(); ++it) c.add(t.east, *it, t.label);
}

// The circle at `base` with its points every degree from -180, the tongues
// (west to east) cut into it, unlabelled corner points on the circle.
Contour tongue_contour(float base, const std::vector<Tongue>& tongues) {
  Contour c;
  float lon = -180.0f;
  for (const Tongue& t : tongues) {
    for (; lon < t.west; lon += 1.0f) c.add(lon, base);
    c.add(t.west, base);
    add_run(c, base, t);
    c.add(t.east, base);
    lon = std::floor(t.east) + 1.0f;
  }
  for (; lon < 180.0f; lon += 1.0f) c.add(lon, base);
  c.finish();
  return c;
}

struct Grid {
  float lon0, lat0, dlon, dlat;
  int nx, ny;
  std::vector<float> cells;

  Grid(float lon0_, float lat0_, float spacing, int nx_, int ny_)
      : lon0(lon0_),
        lat0(lat0_),
        dlon(spacing),
        dlat(spacing),
        nx(nx_),
        ny(ny_),
        cells(static_cast<std::size_t>(nx_) * static_cast<std::size_t>(ny_), -7.0f) {}

  float at(int i, int j) const { return cells[static_cast<std::size_t>((j - 1) * nx + (i - 1))]; }
  float glon(int i) const { return static_cast<float>(i - 1) * dlon + lon0; }
  float glat(int j) const { return static_cast<float>(j - 1) * dlat + lat0; }
  int count(float value) const {
    int k = 0;
    for (float v : cells) k += v == value ? 1 : 0;
    return k;
  }
};

Grid in_grid() { return Grid(-180.0f, -90.0f, 1.5f, 241, 121); }
Grid out_grid() { return Grid(-180.0f, -90.0f, 0.5f, 720, 361); }

// Runs the gridding and returns what it printed.
std::string grid_streamers(Grid& g, Contour& c, BandRule rule) {
  ::testing::internal::CaptureStdout();
  streamer_to_grid(g.cells, g.lon0, g.lat0, g.dlon, g.dlat, g.nx, g.ny, c.lon.data(), c.lat.data(), c.x.data(),
                   c.y.data(), c.label.data(), c.n(), rule);
  return ::testing::internal::GetCapturedStdout();
}

std::string repeat(const char* line, int times) {
  std::string s;
  for (int k = 0; k < times; ++k) s += line;
  return s;
}

// Cells (i, j) with i in [i1, i2] and j in [j1, j2] must hold `value`.
struct Block {
  int i1, i2, j1, j2;
  float value;
};

void expect_exactly(const Grid& g, const std::vector<Block>& blocks, const std::string& what) {
  int mismatches = 0;
  for (int j = 1; j <= g.ny; ++j) {
    for (int i = 1; i <= g.nx; ++i) {
      float expected = 0.0f;
      for (const Block& b : blocks) {
        if (i >= b.i1 && i <= b.i2 && j >= b.j1 && j <= b.j2) expected = b.value;
      }
      if (g.at(i, j) != expected && ++mismatches <= 10) {
        ADD_FAILURE() << what << ": cell (" << i << ", " << j << ") at lon " << g.glon(i) << " lat " << g.glat(j)
                      << " holds " << g.at(i, j) << ", expected " << expected;
      }
    }
  }
  EXPECT_EQ(mismatches, 0) << what;
}

// On the 1.5-degree grid from (-180, -90): i = (lon + 180) / 1.5 + 1 and
// j = (lat + 90) / 1.5 + 1. The tongue from 0.75 to 9.75 east covers the
// columns at 1.5 .. 9 (i = 122..127). A southward tongue from the 60N circle
// to 40.25N, closed by its chord between the 59N points (which bows to no
// more than 59.1N), covers the rows at 40.5 .. 58.5N (j = 88..100).
const Tongue wide_south{0.75f, 9.75f, 40.25f, 1};
const Block wide_south_cells{122, 127, 88, 100, 1.0f};

TEST(StreamerToGrid, NoLabelledPointLeavesEveryCellZeroInBothHemispheres) {
  for (const bool southern : {false, true}) {
    Contour c = tongue_contour(60.0f, {{0.75f, 9.75f, 40.25f, 0}});
    if (southern) c = c.mirrored();
    Grid g = in_grid();
    EXPECT_EQ(grid_streamers(g, c, BandRule::open_north), "") << "southern " << southern;
    EXPECT_EQ(g.count(0.0f), g.nx * g.ny) << "southern " << southern;
    for (int k = 1; k <= c.n(); ++k) ASSERT_EQ(c.lat[k], std::fabs(c.lat[k]));
  }
}

TEST(StreamerToGrid, EmptyContourZeroesTheGrid) {
  Contour c;
  c.project();
  Grid g = in_grid();
  EXPECT_EQ(grid_streamers(g, c, BandRule::open_north), "");
  EXPECT_EQ(g.count(0.0f), g.nx * g.ny);
}

TEST(StreamerToGrid, NorthernTongueMarksExactlyTheCellsInsideItsPolygon) {
  Contour c = tongue_contour(60.0f, {wide_south});
  Grid g = in_grid();
  EXPECT_EQ(grid_streamers(g, c, BandRule::open_north), "");
  expect_exactly(g, {wide_south_cells}, "southward tongue of the 60N circle");
  EXPECT_EQ(g.count(1.0f), 6 * 13);
}

// The band rule decides which rows of a column are tested at all. In the
// interior columns (3 .. 7.5E) the only nearby points are the tongue's tip;
// the columns at 1.5 and 9E also see its sides and the circle at the base.
struct BandCase {
  const char* what;
  float base;
  Tongue tongue;
  BandRule rule;
  std::vector<Block> cells;
};
void PrintTo(const BandCase& c, std::ostream* os) { *os << c.what; }

class StreamerToGridBand : public ::testing::TestWithParam<BandCase> {};

TEST_P(StreamerToGridBand, OnlyTheRowsOfTheBandAreTested) {
  const BandCase& bc = GetParam();
  Contour c = tongue_contour(bc.base, {bc.tongue});
  Grid g = in_grid();
  EXPECT_EQ(grid_streamers(g, c, bc.rule), "") << bc.what;
  expect_exactly(g, bc.cells, bc.what);
}

// Northward tongue of the 50N circle to 69.75N, closed by its chord between
// the 51N points (bowing to 51.1N): rows 52.5 .. 69N, j = 96..107.
INSTANTIATE_TEST_SUITE_P(
    Cases, StreamerToGridBand,
    ::testing::Values(
        // Tip at 40.25 opened north: the band of every tongue column reaches the whole polygon.
        BandCase{"southward tongue, band opened north", 60.0f, wide_south, BandRule::open_north, {wide_south_cells}},
        // Opened south, the interior bands end at the tip (40.25N) below every polygon cell;
        // the side columns reach up to the circle (60N).
        BandCase{"southward tongue, band opened south",
                 60.0f,
                 wide_south,
                 BandRule::open_south,
                 {{122, 122, 88, 100, 1.0f}, {127, 127, 88, 100, 1.0f}}},
        BandCase{"northward tongue, band opened south",
                 50.0f,
                 {0.75f, 9.75f, 69.75f, 1},
                 BandRule::open_south,
                 {{122, 127, 96, 107, 1.0f}}},
        // Opened north, the interior bands start at the tip (69.75N) above every polygon cell;
        // the side columns start at the circle (50N).
        BandCase{"northward tongue, band opened north",
                 50.0f,
                 {0.75f, 9.75f, 69.75f, 1},
                 BandRule::open_north,
                 {{122, 122, 96, 107, 1.0f}, {127, 127, 96, 107, 1.0f}}}),
    test_support::NameFromWhat{});

// A column whose nearby points span less than 0.01 degrees gets a band of
// +-2 degrees around them. Here the tongue's tip is one straight segment
// (no points between 0.75 and 9.75E), so the columns at 3 .. 7.5E see no
// contour point except extra unlabelled points at 4.5E placed inside the
// polygon; only the column at 4.5E (i = 124) is then tested, over their band.
struct NarrowBandCase {
  const char* what;
  std::vector<float> lats;  // of the unlabelled points at 4.5E
  int j1, j2;               // rows marked in column 124 (none when j1 > j2)
};
void PrintTo(const NarrowBandCase& c, std::ostream* os) { *os << c.what; }

class StreamerToGridNarrowBand : public ::testing::TestWithParam<NarrowBandCase> {};

TEST_P(StreamerToGridNarrowBand, WidenedByTwoDegrees) {
  const NarrowBandCase& nc = GetParam();
  Contour c;
  for (float lon = -180.0f; lon <= 0.0f; lon += 1.0f) c.add(lon, 60.0f);
  for (float la : nc.lats) c.add(4.5f, la);  // a spike that no run includes
  c.add(0.75f, 60.0f);
  add_run(c, 60.0f, {0.75f, 9.75f, 40.25f, 1, 9.0f});
  c.add(9.75f, 60.0f);
  for (float lon = 10.0f; lon < 180.0f; lon += 1.0f) c.add(lon, 60.0f);
  c.finish();
  Grid g = in_grid();
  EXPECT_EQ(grid_streamers(g, c, BandRule::open_north), "") << nc.what;
  // The straight tip segment bows north to 40.4N at 5.25E: row 40.5N is still inside.
  std::vector<Block> cells{{122, 122, 88, 100, 1.0f}, {127, 127, 88, 100, 1.0f}};
  if (nc.j1 <= nc.j2) cells.push_back({124, 124, nc.j1, nc.j2, 1.0f});
  expect_exactly(g, cells, nc.what);
}

// Rows: 48N is j = 93, 49.5N j = 94, 51N j = 95, 52.5N j = 96.
INSTANTIATE_TEST_SUITE_P(
    Cases, StreamerToGridNarrowBand,
    ::testing::Values(NarrowBandCase{"one point at 50.5: band 48.5 .. 52.5, both bounds inclusive", {50.5f}, 94, 96},
                      NarrowBandCase{"points 0.005 apart: widened", {50.5f, 50.505f}, 94, 96},
                      NarrowBandCase{
                          "points 0.012 apart: not widened, no row in 50.5 .. 50.512", {50.5f, 50.512f}, 1, 0},
                      NarrowBandCase{"points 49 and 52.5: band as it is", {49.0f, 52.5f}, 94, 96},
                      NarrowBandCase{"one point at 50: band 48 .. 52", {50.0f}, 93, 95}),
    test_support::NameFromWhat{});

// The winding sum where it is exactly 180 or 360: one cell at lon 0, lat 80,
// whose point in the plane is exactly (0, 10), and contours given directly in
// the plane around it, all steps at right angles or exactly opposite, so
// that every step angle is exact. Longitude 0 and latitude 70 for every point
// put the cell in its column's band.
struct PlanePoint {
  float x, y;
  int label;
};

struct WindingCase {
  const char* what;
  std::vector<PlanePoint> points;
  float value;  // of the cell
};
void PrintTo(const WindingCase& c, std::ostream* os) { *os << c.what; }

class StreamerToGridWinding : public ::testing::TestWithParam<WindingCase> {};

TEST_P(StreamerToGridWinding, CellAtAKnownPoint) {
  const WindingCase& wc = GetParam();
  Contour c;
  c.add(0.0f, 70.0f);
  c.x = {0.0f, 5.0f};
  c.y = {0.0f, 5.0f};
  for (const PlanePoint& p : wc.points) {
    c.add(0.0f, 70.0f, p.label);
    c.x.push_back(p.x);
    c.y.push_back(p.y);
  }
  c.add(0.0f, 70.0f);
  c.x.push_back(5.0f);
  c.y.push_back(5.0f);
  Grid g(0.0f, 80.0f, 1.0f, 1, 1);
  float gx, gy;
  latlon_to_xy_point(80.0f, 0.0f, gx, gy);
  ASSERT_EQ(gx, 0.0f);
  ASSERT_EQ(gy, 10.0f);
  EXPECT_EQ(grid_streamers(g, c, BandRule::open_north), wc.value == 0.0f ? missing_line : "") << wc.what;
  EXPECT_EQ(g.at(1, 1), wc.value) << wc.what;
}

INSTANTIATE_TEST_SUITE_P(Cases, StreamerToGridWinding,
                         ::testing::Values(
                             // Steps -90, -90, -90, then +180 onto the next (unlabelled) point, which
                             // the run's end takes out again before adding the closing -90: -360.
                             WindingCase{"clockwise square, next point opposite the run's last point",
                                         {{-1, 11, 1}, {1, 11, 1}, {1, 9, 1}, {-1, 9, 1}, {1, 11, 0}},
                                         1.0f},
                             // The cell is a run point: 0 + 90 + 90 + 0 = 180, which is not more than 180.
                             WindingCase{"run turning exactly half round the cell, which lies on it",
                                         {{0, 10, 1}, {1, 10, 1}, {0, 11, 1}, {-1, 10, 1}, {0, 9, 0}},
                                         0.0f},
                             // The cell in the middle of the base chord: the run sweeps +180 and the
                             // chord, exactly opposite, counts +180 as well: 360.
                             WindingCase{"counter-clockwise run, cell on the middle of the chord",
                                         {{-1, 10, 1}, {0, 9, 1}, {1, 10, 1}, {0, 11, 0}},
                                         1.0f},
                             // Clockwise the run sweeps -180 and the chord still +180: 0.
                             WindingCase{"clockwise run, cell on the middle of the chord",
                                         {{1, 10, 1}, {0, 9, 1}, {-1, 10, 1}, {0, 11, 0}},
                                         0.0f}),
                         test_support::NameFromWhat{});

TEST(StreamerToGrid, NarrowStreamerIsReportedMissing) {
  // Between the grid lines at 0 and 1.5E: its polygon holds no cell point.
  Contour c = tongue_contour(60.0f, {{0.2f, 0.4f, 45.25f, 1}});
  Grid g = in_grid();
  EXPECT_EQ(grid_streamers(g, c, BandRule::open_north), missing_line);
  EXPECT_EQ(g.count(0.0f), g.nx * g.ny);
}

TEST(StreamerToGrid, EachMissingNumberIsReportedOnce) {
  Contour c = tongue_contour(60.0f, {{0.2f, 0.4f, 45.25f, 1}, {20.75f, 29.75f, 40.25f, 2}, {60.2f, 60.4f, 45.25f, 3}});
  Grid g = in_grid();
  EXPECT_EQ(grid_streamers(g, c, BandRule::open_north), repeat(missing_line, 2));
  // 20.75 .. 29.75E: columns 21 .. 28.5E, i = 135..140.
  expect_exactly(g, {{135, 140, 88, 100, 2.0f}}, "only streamer 2");
}

TEST(StreamerToGrid, SinglePointRunNeverMarks) {
  Contour c;
  for (float lon = -180.0f; lon < 180.0f; lon += 1.0f) c.add(lon, 60.0f, lon == 45.0f ? 1 : 0);
  c.finish();
  Grid g = in_grid();
  EXPECT_EQ(grid_streamers(g, c, BandRule::open_north), missing_line);
  EXPECT_EQ(g.count(0.0f), g.nx * g.ny);
}

TEST(StreamerToGrid, StreamerOutsideTheGridLongitudesIsMissing) {
  Contour c = tongue_contour(60.0f, {wide_south});
  Grid g(20.0f, -90.0f, 1.5f, 10, 121);  // 20 .. 33.5E
  EXPECT_EQ(grid_streamers(g, c, BandRule::open_north), missing_line);
  EXPECT_EQ(g.count(0.0f), g.nx * g.ny);
}

TEST(StreamerToGrid, ContourPointsOffTheGridStillShapeThePolygon) {
  // The grid holds only the columns at 3, 4.5 and 6E; the tongue's sides lie
  // off it but still close the polygon around the cells of those columns.
  Contour c = tongue_contour(60.0f, {wide_south});
  Grid g(3.0f, -90.0f, 1.5f, 3, 121);
  EXPECT_EQ(grid_streamers(g, c, BandRule::open_north), "");
  expect_exactly(g, {{1, 3, 88, 100, 1.0f}}, "columns 3 .. 6E");
}

TEST(StreamerToGrid, RunOpenAtTheLastPointMarksNothing) {
  // Against the precondition label(n) = 0: the unfinished run cannot close.
  Contour c = tongue_contour(60.0f, {wide_south});
  c.label.back() = 1;
  c.label[c.n() - 1] = 1;
  Grid g = in_grid();
  EXPECT_EQ(grid_streamers(g, c, BandRule::open_north), "");
  expect_exactly(g, {wide_south_cells}, "the finished run only");
}

// Two runs whose polygons overlap (the contour is not a simple curve here,
// which the gridding does not need): the small one, 3.75 .. 6.75E from 56N to
// 43.25N, covers columns 4.5 and 6E (i = 124, 125), rows 43.5 .. 55.5N
// (j = 90..98), all inside the big one.
TEST(StreamerToGrid, CellInTwoPolygonsKeepsTheLaterRun) {
  const auto two_runs = [](int big_label, int small_label, bool big_first) {
    Contour c;
    for (float lon = -180.0f; lon <= 0.0f; lon += 1.0f) c.add(lon, 60.0f);
    for (int pass = 0; pass < 2; ++pass) {
      if ((pass == 0) == big_first) {
        add_run(c, 60.0f, {0.75f, 9.75f, 40.25f, big_label});
      } else {
        add_run(c, 57.0f, {3.75f, 6.75f, 43.25f, small_label});
      }
      c.add(10.0f, 60.0f);
    }
    for (float lon = 11.0f; lon < 180.0f; lon += 1.0f) c.add(lon, 60.0f);
    c.finish();
    return c;
  };
  {
    Contour c = two_runs(1, 2, true);
    Grid g = in_grid();
    EXPECT_EQ(grid_streamers(g, c, BandRule::open_north), "");
    expect_exactly(g, {{122, 127, 88, 100, 1.0f}, {124, 125, 90, 98, 2.0f}}, "small run last");
  }
  {
    Contour c = two_runs(2, 1, false);
    Grid g = in_grid();
    // Streamer 1 lost every cell to streamer 2.
    EXPECT_EQ(grid_streamers(g, c, BandRule::open_north), missing_line);
    expect_exactly(g, {{122, 127, 88, 100, 2.0f}}, "big run last");
  }
}

TEST(StreamerToGrid, SouthernContourIsMirroredOnTheInsideGrid) {
  Contour c = tongue_contour(60.0f, {wide_south}).mirrored();
  Grid g = in_grid();
  EXPECT_EQ(grid_streamers(g, c, BandRule::open_north), "");
  // Rows j -> 122 - j: 40.5 .. 58.5S.
  expect_exactly(g, {{122, 127, 22, 34, 1.0f}}, "southward tongue of the 60S circle");
  for (int k = 1; k <= c.n(); ++k) ASSERT_GT(c.lat[k], 0.0f) << k;
}

TEST(StreamerToGrid, SouthernContourIsMirroredOnTheOutsideGrid) {
  // The half-degree grid of 361 rows from -90 reaches 90: row j -> 362 - j.
  Contour north = tongue_contour(50.0f, {{0.75f, 9.75f, 69.75f, 1}, {100.75f, 104.75f, 64.75f, 2}});
  Contour south = north.mirrored();
  Grid gn = out_grid(), gs = out_grid();
  EXPECT_EQ(grid_streamers(gn, north, BandRule::open_south), "");
  EXPECT_EQ(grid_streamers(gs, south, BandRule::open_south), "");
  EXPECT_GT(gn.count(1.0f), 100);
  EXPECT_GT(gn.count(2.0f), 50);
  int mismatches = 0;
  for (int j = 1; j <= 361; ++j)
    for (int i = 1; i <= 720; ++i) mismatches += gs.at(i, 362 - j) != gn.at(i, j) ? 1 : 0;
  EXPECT_EQ(mismatches, 0);
  EXPECT_EQ(gs.at(1 + 2 * 185, 1 + 2 * (90 - 60)), 1.0f);  // 5E 60S
}

TEST(StreamerToGrid, SouthernContourOnASouthernOnlyGridGivesZero) {
  // 121 half-degree rows from -90 end at -30: the cells of the mirrored
  // (northern) contour are not on this grid, so nothing is found and the
  // streamer is reported.
  Contour c = tongue_contour(60.0f, {wide_south}).mirrored();
  Grid g(-180.0f, -90.0f, 0.5f, 241, 121);
  EXPECT_EQ(grid_streamers(g, c, BandRule::open_south), missing_line);
  EXPECT_EQ(g.count(0.0f), g.nx * g.ny);
}

TEST(StreamerToGrid, MirroredRowsOffTheGridAreDroppedAfterTheCheck) {
  // Rows 0 .. 90N: the mirrored contour's cells are found in the north (so no
  // report), then their target rows in the south are not on the grid.
  Contour c = tongue_contour(60.0f, {wide_south}).mirrored();
  Grid g(-180.0f, 0.0f, 1.5f, 241, 61);
  EXPECT_EQ(grid_streamers(g, c, BandRule::open_north), "");
  EXPECT_EQ(g.count(0.0f), g.nx * g.ny);
}

TEST(StreamerToGrid, FirstLatitudeZeroCountsAsSouthern) {
  // The same northern contour, starting with a point on the equator: it is
  // gridded in the north and then mirrored (lat0 = -90: j -> 122 - j).
  Contour c;
  c.add(-180.0f, 0.0f);
  for (float lon = -179.0f; lon <= 0.0f; lon += 1.0f) c.add(lon, 60.0f);
  c.add(0.75f, 60.0f);
  add_run(c, 60.0f, wide_south);
  c.add(9.75f, 60.0f);
  for (float lon = 10.0f; lon < 180.0f; lon += 1.0f) c.add(lon, 60.0f);
  c.finish();
  Grid g = in_grid();
  EXPECT_EQ(grid_streamers(g, c, BandRule::open_north), "");
  expect_exactly(g, {{122, 127, 22, 34, 1.0f}}, "mirrored");
}

TEST(StreamerToGrid, GridSmallerThanItsSizeIsRefused) {
  Contour c = tongue_contour(60.0f, {wide_south});
  std::vector<float> cells(100, 5.0f);
  EXPECT_THROW(streamer_to_grid(cells, -180.0f, -90.0f, 1.5f, 1.5f, 241, 121, c.lon.data(), c.lat.data(), c.x.data(),
                                c.y.data(), c.label.data(), c.n(), BandRule::open_north),
               std::invalid_argument);
  EXPECT_EQ(cells[0], 5.0f);
  EXPECT_EQ(c.lat[1], 60.0f);
}

// Independent witness for smooth shapes: a cell is marked when its point lies
// inside the streamer polygon by an even-odd crossing test in the plane and
// its latitude lies in its column's band.
bool inside_polygon(float px, float py, const std::vector<float>& xs, const std::vector<float>& ys) {
  bool in = false;
  const std::size_t n = xs.size();
  for (std::size_t a = 0, b = n - 1; a < n; b = a++) {
    const double xa = xs[a], ya = ys[a], xb = xs[b], yb = ys[b];
    const double x0 = px, y0 = py;
    if ((ya > y0) != (yb > y0)) {
      const double cross = (xb - xa) * (y0 - ya) / (yb - ya) + xa;
      if (x0 < cross) in = !in;
    }
  }
  return in;
}

std::vector<float> expected_field(const Grid& g, const Contour& c, BandRule rule) {
  std::vector<float> field(g.cells.size(), 0.0f);
  for (int i = 1; i <= g.nx; ++i) {
    float lo = 100.0f, hi = -100.0f;
    bool labelled = false;
    for (int k = 1; k <= c.n(); ++k) {
      if (std::fabs(c.lon[k] - g.glon(i)) >= g.dlon) continue;
      lo = std::min(lo, std::fabs(c.lat[k]));
      hi = std::max(hi, std::fabs(c.lat[k]));
      labelled = labelled || c.label[k] != 0;
    }
    if (labelled && rule == BandRule::open_north) hi = 100.0f;
    if (labelled && rule == BandRule::open_south) lo = -100.0f;
    if (std::fabs(lo - hi) < 0.01f) {
      lo -= 2.0f;
      hi += 2.0f;
    }
    for (int j = 1; j <= g.ny; ++j) {
      if (g.glat(j) < lo || g.glat(j) > hi) continue;
      float gx, gy;
      latlon_to_xy_point(g.glat(j), g.glon(i), gx, gy);
      // Runs in contour order, the later one overwriting.
      for (int k = 1; k <= c.n(); ++k) {
        if (c.label[k] == 0 || (k > 1 && c.label[k - 1] != 0)) continue;
        std::vector<float> xs, ys;
        int e = k;
        for (; e <= c.n() && c.label[e] != 0; ++e) {
          xs.push_back(c.x[e]);
          ys.push_back(c.y[e]);
        }
        if (xs.size() >= 3 && inside_polygon(gx, gy, xs, ys))
          field[static_cast<std::size_t>((j - 1) * g.nx + (i - 1))] = static_cast<float>(c.label[k]);
      }
    }
  }
  return field;
}

// Smooth tongues, lat = base + depth * exp(-((lon - centre) / width)^2), one
// point every half degree; the run is where the curve is more than 1 degree
// off the circle.
Contour smooth_contour(float base, const std::vector<std::vector<float>>& tongues) {
  Contour c;
  for (int s = 0; s < 720; ++s) {
    const float lon = -180.0f + 0.5f * static_cast<float>(s);
    float lat = base;
    int label = 0;
    for (std::size_t t = 0; t < tongues.size(); ++t) {
      const float centre = tongues[t][0], width = tongues[t][1], depth = tongues[t][2];
      const float off = depth * std::exp(-((lon - centre) / width) * ((lon - centre) / width));
      lat += off;
      if (std::fabs(off) > 1.0f) label = static_cast<int>(t) + 1;
    }
    c.add(lon, lat, label);
  }
  c.finish();
  return c;
}

struct SmoothCase {
  const char* what;
  float base;
  std::vector<std::vector<float>> tongues;  // centre, width, depth
  BandRule rule;
  bool half_degree;
  bool marks;  // whether any cell is expected at all
};
void PrintTo(const SmoothCase& c, std::ostream* os) { *os << c.what; }

class StreamerToGridSmooth : public ::testing::TestWithParam<SmoothCase> {};

TEST_P(StreamerToGridSmooth, MatchesPointInPolygonWithinTheBands) {
  const SmoothCase& sc = GetParam();
  Contour c = smooth_contour(sc.base, sc.tongues);
  Grid g = sc.half_degree ? out_grid() : in_grid();
  const std::vector<float> expected = expected_field(g, c, sc.rule);
  int marked = 0, highest = 0;
  for (float v : expected) marked += v != 0.0f ? 1 : 0;
  EXPECT_EQ(marked > 0, sc.marks) << sc.what << ": " << marked << " cells";
  std::string report;
  for (int k = 1; k <= c.n(); ++k) highest = std::max(highest, c.label[k]);
  for (int number = 1; number <= highest; ++number) {
    if (std::find(expected.begin(), expected.end(), static_cast<float>(number)) == expected.end())
      report += missing_line;
  }
  EXPECT_EQ(grid_streamers(g, c, sc.rule), report) << sc.what;
  int mismatches = 0;
  for (std::size_t k = 0; k < expected.size(); ++k) {
    if (g.cells[k] != expected[k] && ++mismatches <= 10) {
      const int i = static_cast<int>(k) % g.nx + 1, j = static_cast<int>(k) / g.nx + 1;
      ADD_FAILURE() << sc.what << ": cell lon " << g.glon(i) << " lat " << g.glat(j) << " holds " << g.cells[k]
                    << ", expected " << expected[k];
    }
  }
  EXPECT_EQ(mismatches, 0) << sc.what;
}

INSTANTIATE_TEST_SUITE_P(Cases, StreamerToGridSmooth,
                         ::testing::Values(SmoothCase{"two southward tongues, opened north",
                                                      62.0f,
                                                      {{-97.1f, 4.0f, -15.0f}, {31.3f, 6.0f, -22.0f}},
                                                      BandRule::open_north,
                                                      false,
                                                      true},
                                           SmoothCase{"two southward tongues, opened south",
                                                      62.0f,
                                                      {{-97.1f, 4.0f, -15.0f}, {31.3f, 6.0f, -22.0f}},
                                                      BandRule::open_south,
                                                      false,
                                                      true},
                                           SmoothCase{"northward tongue on the half-degree grid, opened south",
                                                      48.0f,
                                                      {{-140.6f, 5.0f, 24.0f}},
                                                      BandRule::open_south,
                                                      true,
                                                      true},
                                           // Each band then starts at the curve itself, north of every polygon cell.
                                           SmoothCase{"northward tongue on the half-degree grid, opened north",
                                                      48.0f,
                                                      {{-140.6f, 5.0f, 24.0f}},
                                                      BandRule::open_north,
                                                      true,
                                                      false}),
                         test_support::NameFromWhat{});

// A run far longer than the error bound of the winding count allows
// (4700 steps of its worst class): cells outside the run's box and inside
// it alike go to the plain sums, four cells at a time. Fast and plain must
// agree bit for bit, whatever the cells' grouping (grid widths that leave
// one to three cells over in a column).
TEST(StreamerToGrid, LongRunsGiveThePlainGridOnTheFastPath) {
  Contour c;
  const int n = 14400;
  for (int s = 0; s < n; ++s) {
    const float lon = -180.0f + 360.0f * static_cast<float>(s) / n;
    const float off = -22.0f * std::exp(-((lon - 20.0f) / 40.0f) * ((lon - 20.0f) / 40.0f));
    const float wiggle = 0.7f * std::sin(lon * 0.9f);
    c.add(lon, 58.0f + off + wiggle, std::fabs(off) > 1.0f ? 1 : (std::fabs(lon + 120.0f) < 6.0f ? 2 : 0));
  }
  c.finish();
  int longest = 0, length = 0;
  for (int k = 1; k <= c.n(); ++k) {
    length = c.label[k] != 0 ? length + 1 : 0;
    longest = std::max(longest, length);
  }
  ASSERT_GT(longest, 4800);
  for (const bool southern : {false, true}) {
    Contour here = southern ? c.mirrored() : c;
    for (const int nx : {241, 242}) {
      std::vector<float> fast(static_cast<std::size_t>(nx) * 121), plain(fast.size());
      for (const Algorithm a : {Algorithm::fast, Algorithm::reference}) {
        Contour copy = here;  // the gridding folds the latitudes
        std::string messages;
        streamer_to_grid(a == Algorithm::fast ? fast : plain, -180.0f, -90.0f, 1.5f, 1.5f, nx, 121, copy.lon.data(),
                         copy.lat.data(), copy.x.data(), copy.y.data(), copy.label.data(), copy.n(),
                         BandRule::open_north, a, &messages);
      }
      int marked = 0;
      for (float v : plain) marked += v != 0.0f ? 1 : 0;
      EXPECT_GT(marked, 100);
      EXPECT_EQ(0, std::memcmp(fast.data(), plain.data(), fast.size() * sizeof(float)))
          << (southern ? "southern" : "northern") << " nx " << nx;
    }
  }
}

}  // namespace
}  // namespace tonguescan

namespace tonguescan {
namespace {

// A run whose closing chord lies along the meridian 0, with cells on it:
// their x is exactly that of the run's westernmost points (0), on the edge
// of the run's box, where the vectors to the chord's two ends are opposite
// and the plain sum is 0 or 360 by the run's orientation. Only a cell
// strictly beyond the box may be settled by the box; these go to the walk
// and to the plain sum, and the fast grid is the plain one.
TEST(StreamerToGrid, CellsOnTheEdgeOfARunsBoxAreTheWalksToDecide) {
  const float tongue[][2] = {{0.0f, 50.0f}, {10.0f, 50.0f}, {20.0f, 60.0f}, {10.0f, 70.0f}, {0.0f, 70.0f}};
  const int nx = 240, ny = 121, on_chord = 121 - 1 + (101 - 1) * nx;  // lon 0, lat 60
  bool chord_marked = false;
  for (const bool reversed : {false, true}) {
    Contour c;
    for (int lon = -180; lon < -10; lon += 5) c.add(static_cast<float>(lon), 40.0f);
    for (int k = 0; k < 5; ++k) {
      const auto& p = tongue[reversed ? 4 - k : k];
      c.add(p[0], p[1], 1);
    }
    for (int lon = 30; lon < 180; lon += 5) c.add(static_cast<float>(lon), 40.0f);
    c.finish();
    std::vector<float> fast(static_cast<std::size_t>(nx) * ny), plain(fast.size());
    for (const Algorithm a : {Algorithm::fast, Algorithm::reference}) {
      Contour copy = c;
      std::string messages;
      streamer_to_grid(a == Algorithm::fast ? fast : plain, -180.0f, -90.0f, 1.5f, 1.5f, nx, ny, copy.lon.data(),
                       copy.lat.data(), copy.x.data(), copy.y.data(), copy.label.data(), copy.n(), BandRule::open_north,
                       a, &messages);
    }
    chord_marked = chord_marked || plain[on_chord] != 0.0f;
    EXPECT_EQ(0, std::memcmp(fast.data(), plain.data(), fast.size() * sizeof(float)))
        << (reversed ? "reversed" : "as drawn") << ": fast " << fast[on_chord] << ", plain " << plain[on_chord]
        << " at the chord's middle";
  }
  EXPECT_TRUE(chord_marked) << "the plain sum marks the chord's cells in neither orientation: the test shows nothing";
}

}  // namespace
}  // namespace tonguescan
