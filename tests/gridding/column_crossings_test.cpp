// The gridding's fast path on field grids: cells decided by where a
// streamer's polygon crosses the column's meridian must be exactly the cells
// the plain float sums mark, on grids of many shapes, in both senses and
// hemispheres, also where contour points fall on grid points. And the
// guards of that decision, each at its limit: cells near an edge or off the
// meridian, runs too long for the error bound, coordinates too large.
#include "gridding/column_crossings.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "geometry/geometry.hpp"
#include "gridding/streamer_to_grid.hpp"
#include "support/case_name.hpp"

namespace tonguescan {
namespace {

// Contour arrays counted from 1, each exactly n + 1 long so that the
// sanitizer build catches a read beyond point n.
struct Contour {
  std::vector<float> lon{0.0f}, lat{0.0f}, x, y;
  std::vector<int> label{0};
  int n() const { return static_cast<int>(lon.size()) - 1; }
  void add(float lo, float la, int lab) {
    lon.push_back(lo);
    lat.push_back(la);
    label.push_back(lab);
  }
  void finish(bool southern) {
    add(lon[1], lat[1], 0);
    std::vector<float> abs_lat(lat.size());
    for (std::size_t k = 0; k < lat.size(); ++k) abs_lat[k] = std::fabs(lat[k]);
    x.assign(lat.size(), 0.0f);
    y.assign(lat.size(), 0.0f);
    latlon_to_xy(abs_lat.data(), lon.data(), x.data(), y.data(), n());
    if (southern)
      for (float& la : lat) la = -la;
  }
};

// Smooth tongues off the circle at `base`, one point every `step` degrees of
// longitude from -180; a point is in tongue t where that tongue lies more
// than a degree off the circle. With `on_nodes`, every latitude is rounded
// to the quarter degree, so that most points of the tongues' sides lie on
// grid points of the quarter-degree grids (and their meridians): cells at a
// vertex or on an edge of a polygon, where the plain sum and any count of
// crossings may part.
Contour tongues(float base, float step, const std::vector<std::vector<float>>& t, bool on_nodes, bool southern) {
  Contour c;
  const int points = static_cast<int>(360.0f / step);
  for (int s = 0; s < points; ++s) {
    const float lon = -180.0f + step * static_cast<float>(s);
    float lat = base;
    int label = 0;
    for (std::size_t k = 0; k < t.size(); ++k) {
      const float off = t[k][2] * std::exp(-((lon - t[k][0]) / t[k][1]) * ((lon - t[k][0]) / t[k][1]));
      lat += off;
      if (std::fabs(off) > 1.0f) label = static_cast<int>(k) + 1;
    }
    if (on_nodes) lat = std::round(lat * 4.0f) / 4.0f;
    c.add(lon, lat, label);
  }
  c.finish(southern);
  return c;
}

struct Shape {
  const char* what;
  float lon0, lat0, dlon, dlat;
  int nx, ny;
};

struct Case {
  const char* what;
  Shape grid;
  bool on_nodes;
  BandRule rule;
  bool southern;
};
void PrintTo(const Case& c, std::ostream* os) { *os << c.what; }

std::vector<Case> cases() {
  const Shape shapes[] = {
      {"quarter degree global", -180.0f, -90.0f, 0.25f, 0.25f, 1440, 721},
      // The pieces of a 0..360 field: its eastern half from 0, its western from -180.
      {"quarter degree east half", 0.0f, -90.0f, 0.25f, 0.25f, 720, 721},
      {"quarter degree west half", -180.0f, -90.0f, 0.25f, 0.25f, 720, 721},
      {"regional window", -75.0f, -80.0f, 0.25f, 0.25f, 301, 641},
      {"one degree, half-offset origin", -179.5f, -89.5f, 1.0f, 1.0f, 360, 180},
      {"0.7 by 0.4 degrees", -180.0f, -90.0f, 0.7f, 0.4f, 515, 451},
  };
  std::vector<Case> out;
  static std::vector<std::string> names;
  names.reserve(64);
  for (const Shape& s : shapes)
    for (const bool nodes : {false, true})
      for (const BandRule rule : {BandRule::open_north, BandRule::open_south})
        for (const bool south : {false, true}) {
          // The other shapes with smooth contours only: the nodes lie on the quarter degree.
          if (nodes && s.dlon != 0.25f) continue;
          names.push_back(std::string(s.what) + (nodes ? ", points on grid points" : "") +
                          (rule == BandRule::open_north ? ", inside" : ", outside") +
                          (south ? ", southern" : ", northern"));
          out.push_back({names.back().c_str(), s, nodes, rule, south});
        }
  return out;
}

class FieldGridFastPath : public ::testing::TestWithParam<Case> {};

TEST_P(FieldGridFastPath, GivesThePlainGridAndMessages) {
  const Case& tc = GetParam();
  const Shape& s = tc.grid;
  // Tongues to the south and to the north of a wavy circle, wide and
  // narrow, with sides steep enough to run along meridians for a while.
  const Contour base = tongues(58.0f, 0.25f,
                               {{-150.0f, 4.0f, 15.0f},
                                {-121.3f, 6.0f, -21.0f},
                                {-60.0f, 3.0f, 12.0f},
                                {-40.0f, 2.5f, -14.0f},
                                {33.1f, 9.0f, 17.0f},
                                {100.0f, 3.5f, -26.0f},
                                {150.2f, 1.2f, -9.0f}},
                               tc.on_nodes, tc.southern);
  std::vector<float> fast(static_cast<std::size_t>(s.nx) * static_cast<std::size_t>(s.ny), -1.0f), plain(fast);
  std::string fast_messages, plain_messages;
  for (const Algorithm a : {Algorithm::fast, Algorithm::reference}) {
    Contour c = base;  // the gridding folds the latitudes
    streamer_to_grid(a == Algorithm::fast ? fast : plain, s.lon0, s.lat0, s.dlon, s.dlat, s.nx, s.ny, c.lon.data(),
                     c.lat.data(), c.x.data(), c.y.data(), c.label.data(), c.n(), tc.rule, a,
                     a == Algorithm::fast ? &fast_messages : &plain_messages);
  }
  int marked = 0;
  for (float v : plain) marked += v != 0.0f ? 1 : 0;
  EXPECT_GT(marked, 50) << "the case should mark cells";
  EXPECT_EQ(fast_messages, plain_messages);
  int mismatches = 0;
  for (std::size_t k = 0; k < fast.size(); ++k) {
    if (std::memcmp(&fast[k], &plain[k], sizeof(float)) != 0 && ++mismatches <= 5) {
      const int i = static_cast<int>(k % static_cast<std::size_t>(s.nx)) + 1;
      const int j = static_cast<int>(k / static_cast<std::size_t>(s.nx)) + 1;
      ADD_FAILURE() << "cell (" << i << ", " << j << "): fast " << fast[k] << ", plain " << plain[k];
    }
  }
  EXPECT_EQ(mismatches, 0);
}

INSTANTIATE_TEST_SUITE_P(Shapes, FieldGridFastPath, ::testing::ValuesIn(cases()), test_support::NameFromWhat{});

// A run of plane points first..last (from 1) and the one after it.
struct Plane {
  std::vector<float> x{0.0f}, y{0.0f};
  void add(float px, float py) {
    x.push_back(px);
    y.push_back(py);
  }
  int last() const { return static_cast<int>(x.size()) - 2; }  // the point after the run closes it
};

// A square of side `side` on the meridian of longitude 0 (the +y axis),
// from t = 40 to 40 + side, and the point after it.
Plane square(float side) {
  Plane p;
  p.add(-side / 2, 40.0f);
  p.add(side / 2, 40.0f);
  p.add(side / 2, 40.0f + side);
  p.add(-side / 2, 40.0f + side);
  p.add(-side, 30.0f);
  return p;
}

ColumnCrossings built(const Plane& p, float lon) {
  ColumnCrossings c;
  c.build(column_proof_bound(p.x.data(), p.y.data(), 1, p.last()), p.x.data(), p.y.data(), 1, p.last(), lon);
  return c;
}

TEST(ColumnCrossings, DecidesCellsFarFromTheEdgesOnTheMeridianOnly) {
  const ColumnCrossings c = built(square(1.0f), 0.0f);
  EXPECT_EQ(c.decide(0.0f, 40.5f), 1);
  EXPECT_EQ(c.decide(0.0f, 39.0f), 0);
  EXPECT_EQ(c.decide(0.0f, 42.0f), 0);
  // Off the meridian by more than the offset it trusts: left to the walk.
  EXPECT_EQ(c.decide(2e-4f, 40.5f), -1);
  EXPECT_EQ(c.decide(5e-5f, 40.5f), 1);
}

// The margin around the edges: 1e-3 plus 1e-4 of the longest edge, widened
// by a thousandth and twice the offset.
TEST(ColumnCrossings, CellsNearAnEdgeGoToTheWalk) {
  struct Near {
    float side, offset;  // distance of the cell inside the square's lower edge
    int decision;
  };
  for (const Near& n : {Near{1.0f, 0.0f, -1}, Near{1.0f, 1.2e-3f, -1}, Near{1.0f, 1.6e-3f, 1}, Near{100.0f, 5e-3f, -1},
                        Near{100.0f, 1.2e-2f, 1}}) {
    const ColumnCrossings c = built(square(n.side), 0.0f);
    EXPECT_EQ(c.decide(0.0f, 40.0f + n.offset), n.decision) << "side " << n.side << ", " << n.offset << " inside";
  }
}

TEST(ColumnCrossings, RunsTooLongForTheErrorBoundAreNotUsable) {
  // 2894 steps keep every partial sum of 181-degree steps below 2^19, 2895 do
  // not, and the rounding of each addition doubles there.
  for (const int steps : {2894, 2895}) {
    Plane p;
    for (int k = 0; k < steps; ++k) p.add(static_cast<float>(k) * 0.001f, 40.0f + static_cast<float>(k % 2));
    p.add(0.0f, 20.0f);
    EXPECT_EQ(column_proof_bound(p.x.data(), p.y.data(), 1, p.last()).usable, steps == 2894) << steps << " steps";
  }
}

TEST(ColumnCrossings, CoordinatesBeyondTheBoundAreNotUsable) {
  for (const float far : {999.0f, 1001.0f}) {
    Plane p = square(1.0f);
    p.y[3] = far;
    EXPECT_EQ(column_proof_bound(p.x.data(), p.y.data(), 1, p.last()).usable, far < 1000.0f) << far;
    p = square(1.0f);
    p.x.back() = far;  // the point after the run counts too
    EXPECT_EQ(column_proof_bound(p.x.data(), p.y.data(), 1, p.last()).usable, far < 1000.0f) << far;
  }
  const ColumnCrossings c = built(square(1.0f), 0.0f);
  EXPECT_EQ(c.decide(0.0f, 1001.0f), -1);
}

}  // namespace
}  // namespace tonguescan
