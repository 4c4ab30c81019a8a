// The gridding with the exact point test: the legacy grid and messages on
// tongues whose sides and tips run exactly through grid points (cells on a
// streamer polygon keep the legacy sum's decision) and on tongues between
// grid lines, in both hemispheres and both band rules.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "geometry/exact_winding.hpp"
#include "geometry/geometry.hpp"
#include "gridding/streamer_to_grid.hpp"

namespace tonguescan {
namespace {

// A circle at `base` (points every degree) with one tongue per entry, its
// run labelled with the entry's number, closed as the driver closes it.
struct TongueSpec {
  float west, east, tip;
};

struct Ring {
  std::vector<float> lon{0.0f}, lat{0.0f}, x, y;
  std::vector<int> label{0};
  void add(float lo, float la, int l) {
    lon.push_back(lo);
    lat.push_back(la);
    label.push_back(l);
  }
  int n() const { return static_cast<int>(lon.size()) - 1; }
};

Ring ring_with_tongues(float base, const std::vector<TongueSpec>& tongues, bool southern) {
  Ring r;
  float lon = -180.0f;
  int number = 0;
  for (const TongueSpec& t : tongues) {
    ++number;
    for (; lon < t.west; lon += 1.0f) r.add(lon, base, 0);
    const float dir = t.tip > base ? 1.0f : -1.0f;
    for (float la = base; dir * (t.tip - la) > 0.0f; la += 0.5f * dir) r.add(t.west, la, la == base ? 0 : number);
    for (float lo = t.west; lo < t.east; lo += 0.75f) r.add(lo, t.tip, number);
    for (float la = t.tip; dir * (la - base) > 0.0f; la -= 0.5f * dir) r.add(t.east, la, number);
    r.add(t.east, base, 0);
    lon = std::floor(t.east) + 1.0f;
  }
  for (; lon < 180.0f; lon += 1.0f) r.add(lon, base, 0);
  r.add(r.lon[1], r.lat[1], 0);
  if (southern) {
    for (float& la : r.lat) la = -la;
  }
  std::vector<float> abs_lat(r.lat.size());
  for (std::size_t k = 0; k < r.lat.size(); ++k) abs_lat[k] = std::fabs(r.lat[k]);
  r.x.assign(r.lat.size(), 0.0f);
  r.y.assign(r.lat.size(), 0.0f);
  latlon_to_xy(abs_lat.data(), r.lon.data(), r.x.data(), r.y.data(), r.n());
  return r;
}

struct Gridded {
  std::vector<float> cells;
  std::string messages;
};

Gridded grid_ring(Ring r, float spacing, int nx, int ny, BandRule rule, PointTest t) {
  Gridded g;
  g.cells.assign(static_cast<std::size_t>(nx) * static_cast<std::size_t>(ny), -7.0f);
  streamer_to_grid(g.cells, -180.0f, -90.0f, spacing, spacing, nx, ny, r.lon.data(), r.lat.data(), r.x.data(),
                   r.y.data(), r.label.data(), r.n(), rule, Algorithm::fast, &g.messages, t);
  return g;
}

// Cell points that lie exactly on a streamer's polygon (its run closed by
// its base chord), by the exact test itself: the cases must reach them.
int cells_on_polygons(const Ring& r, float spacing, int nx, int ny) {
  int on = 0;
  for (int k = 1; k <= r.n(); ++k) {
    if (r.label[k] == 0 || r.label[k - 1] != 0) continue;
    int last = k;
    while (r.label[last + 1] != 0) ++last;
    for (int i = 1; i <= nx; ++i) {
      for (int j = 1; j <= ny; ++j) {
        float gx, gy;
        latlon_to_xy_point(static_cast<float>(j - 1) * spacing - 90.0f, static_cast<float>(i - 1) * spacing - 180.0f,
                           gx, gy);
        on += polygon_winding(r.x.data(), r.y.data(), k, last, gx, gy).on_polygon ? 1 : 0;
      }
    }
  }
  return on;
}

struct Case {
  const char* name;
  std::vector<TongueSpec> tongues;
  bool southern;
};
// Failure messages and test lists name the case, not its bytes.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class ExactCells : public ::testing::TestWithParam<Case> {};

TEST_P(ExactCells, GiveTheLegacyGridAndMessages) {
  const Case& c = GetParam();
  const Ring r = ring_with_tongues(60.0f, c.tongues, c.southern);
  struct Program {
    float spacing;
    int nx, ny;
    BandRule rule;
  };
  // The southward band rule tests no interior cell of a southward tongue
  // (each interior column sees only the tip), so marks are asked of the two
  // programs together.
  int marked = 0;
  for (const Program p :
       {Program{1.5f, 241, 121, BandRule::open_north}, Program{0.5f, 720, 361, BandRule::open_south}}) {
    const Gridded legacy = grid_ring(r, p.spacing, p.nx, p.ny, p.rule, PointTest::legacy);
    const Gridded exact = grid_ring(r, p.spacing, p.nx, p.ny, p.rule, PointTest::exact);
    EXPECT_EQ(0, std::memcmp(legacy.cells.data(), exact.cells.data(), legacy.cells.size() * sizeof(float)))
        << c.name << " at " << p.spacing;
    EXPECT_EQ(legacy.messages, exact.messages) << c.name << " at " << p.spacing;
    for (float v : exact.cells) marked += v != 0.0f;
  }
  EXPECT_GT(marked, 0) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Tongues, ExactCells,
    ::testing::Values(
        // Sides on the meridians 0 and 9 and the tip on 40.5N: grid lines of
        // both grids, so that cell points lie on the polygon's edges.
        Case{"on_grid_lines_north", {{0.0f, 9.0f, 40.5f}}, false},
        Case{"on_grid_lines_south", {{0.0f, 9.0f, 40.5f}}, true},
        Case{"on_grid_lines_northward", {{-90.0f, -78.0f, 79.5f}}, false},
        Case{"between_grid_lines", {{0.75f, 9.75f, 40.25f}}, false},
        Case{"two_tongues_both_ways", {{-60.0f, -48.0f, 75.0f}, {30.0f, 45.0f, 42.0f}}, false},
        Case{"two_tongues_both_ways_south", {{-60.0f, -48.0f, 75.0f}, {30.0f, 45.0f, 42.0f}}, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ExactCells, TheGridLineCaseReachesCellsOnThePolygon) {
  for (const TongueSpec t : {TongueSpec{0.0f, 9.0f, 40.5f}, TongueSpec{-90.0f, -78.0f, 79.5f}}) {
    const Ring r = ring_with_tongues(60.0f, {t}, false);
    EXPECT_GT(cells_on_polygons(r, 1.5f, 241, 121), 10);
    EXPECT_GT(cells_on_polygons(r, 0.5f, 720, 361), 10);
  }
}

}  // namespace
}  // namespace tonguescan
