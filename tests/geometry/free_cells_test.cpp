// The raster of free cells: no point of the polygon maps into a free cell,
// every point of a rectangle of free cells has one winding number (the
// exact winding of the plain loop over every edge as the witness), and the
// raster stays unbuilt where its argument does not hold.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>

#include "geometry/exact_winding.hpp"
#include "geometry/free_cells.hpp"
#include "plane_ring.hpp"

namespace tonguescan {
namespace {

using testing::Ring;

// Wavy rings of many sizes with repeated points, axis-parallel runs (steps
// along rows and columns of the raster, where a cell's edge may hold a
// step), one very long step (a gap) or a stray vertex.
Ring random_ring(std::mt19937& rng, int shape) {
  std::uniform_real_distribution<float> uni(-1.0f, 1.0f);
  const int n = 8 + shape * 29;
  Ring r;
  for (int k = 0; k < n; ++k) {
    const float a = 6.2831853f * static_cast<float>(k) / static_cast<float>(n);
    const float rad = 40.0f + 12.0f * uni(rng);
    float px = rad * cosf(a), py = rad * sinf(a);
    if (k % 7 == 2) px = r.x.back();  // a vertical step
    if (k % 7 == 4) py = r.y.back();  // a horizontal one
    r.add(px, py);
    if (k % 13 == 5) r.add(px, py);  // repeated point
  }
  if (shape % 3 == 1) r.x[static_cast<std::size_t>(n / 2)] = 170.0f;  // stray vertex
  if (shape % 3 == 2) {
    r.x.erase(r.x.begin() + 2, r.x.begin() + 2 + n / 4);  // a gap
    r.y.erase(r.y.begin() + 2, r.y.begin() + 2 + n / 4);
  }
  r.close();
  return r;
}

TEST(FreeCells, NoPointOfThePolygonLiesInAFreeCell) {
  std::mt19937 rng(11);
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  auto cells = std::make_unique<FreeCells>();
  int free_seen = 0;
  for (int shape = 0; shape < 40; ++shape) {
    const Ring r = random_ring(rng, shape);
    cells->build(r.x.data(), r.y.data(), 1, r.n());
    ASSERT_TRUE(cells->usable());
    for (int k = 1; k < r.n(); ++k) {
      const auto a = static_cast<std::size_t>(k), b = a + 1;
      // Vertices, and float points on or within rounding of the step
      // (made as the chord samples are), which the exact test finds on it
      // or beside it.
      for (int q = 0; q < 12; ++q) {
        const float t = q == 0 ? 0.0f : unit(rng);
        const float px = t * (r.x[b] - r.x[a]) + r.x[a], py = t * (r.y[b] - r.y[a]) + r.y[a];
        const int i = cells->cell_x(px), j = cells->cell_y(py);
        const Winding w = polygon_winding(r.x.data(), r.y.data(), 1, r.n(), px, py);
        if (w.on_polygon) {
          ASSERT_FALSE(cells->free(i, j, i, j)) << "shape " << shape << " step " << k << " t " << t;
        }
        // The neighbours of a cell that holds a step are often free.
        free_seen += cells->free(i + 2, j, i + 2, j);
      }
    }
  }
  EXPECT_GT(free_seen, 1000);
}

TEST(FreeCells, ARectangleOfFreeCellsHasOneWindingNumber) {
  std::mt19937 rng(12);
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  auto cells = std::make_unique<FreeCells>();
  int rectangles = 0, inside = 0;
  for (int shape = 0; shape < 40; ++shape) {
    const Ring r = random_ring(rng, shape);
    cells->build(r.x.data(), r.y.data(), 1, r.n());
    const int side = cells->side();
    ASSERT_GT(side, 0);
    for (int q = 0; q < 300; ++q) {
      const float ax = 120.0f * unit(rng) - 60.0f, ay = 120.0f * unit(rng) - 60.0f;
      const float size = 8.0f * unit(rng) * unit(rng);
      const float bx = ax + size, by = ay + size * unit(rng);
      if (!cells->free(cells->cell_x(ax), cells->cell_y(ay), cells->cell_x(bx), cells->cell_y(by))) continue;
      ++rectangles;
      const Winding corner = polygon_winding(r.x.data(), r.y.data(), 1, r.n(), ax, ay);
      ASSERT_FALSE(corner.on_polygon);
      inside += corner.number != 0;
      for (int p = 0; p < 20; ++p) {
        // Points of the box, its own corners among them.
        const float px = p == 1 ? bx : std::min(bx, ax + (bx - ax) * (p == 0 ? 0.0f : unit(rng)));
        const float py = p == 1 ? by : std::min(by, ay + (by - ay) * (p == 0 ? 0.0f : unit(rng)));
        const Winding w = polygon_winding(r.x.data(), r.y.data(), 1, r.n(), px, py);
        ASSERT_FALSE(w.on_polygon) << "shape " << shape;
        ASSERT_EQ(w.number, corner.number) << "shape " << shape << " rectangle " << q;
      }
    }
  }
  // Both kinds of region, inside and outside, are reached.
  EXPECT_GT(rectangles, 2000);
  EXPECT_GT(inside, 200);
  EXPECT_GT(rectangles - inside, 200);
}

TEST(FreeCells, NotBuiltWhereItsArgumentDoesNotHold) {
  struct Case {
    const char* name;
    float bad_x;  // the second vertex's x
    bool usable;
  };
  auto cells = std::make_unique<FreeCells>();
  for (const Case c : {Case{"ordinary", 10.0f, true}, Case{"beyond_1000", 1500.0f, false},
                       Case{"not_finite", NAN, false}, Case{"infinite", INFINITY, false}}) {
    Ring r;
    r.add(0, 0), r.add(c.bad_x, 0), r.add(10, 10), r.add(0, 10);
    r.close();
    cells->build(r.x.data(), r.y.data(), 1, r.n());
    EXPECT_EQ(cells->usable(), c.usable) << c.name;
    EXPECT_EQ(cells->free(0, 0, 0, 0), c.usable) << c.name;  // a corner cell, far from the polygon
  }
  Ring point;  // no extent
  point.add(3, 4), point.add(3, 4), point.add(3, 4);
  point.close();
  cells->build(point.x.data(), point.y.data(), 1, point.n());
  EXPECT_FALSE(cells->usable());
  EXPECT_FALSE(cells->free(0, 0, 0, 0));
}

}  // namespace
}  // namespace tonguescan
