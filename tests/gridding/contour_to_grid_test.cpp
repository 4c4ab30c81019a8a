// Marking the grid cell nearest to each contour point.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <vector>

#include "gridding/streamer_to_grid.hpp"

namespace tonguescan {
namespace {

TEST(ContourToGrid, NearestCellHalvesAwayFromZeroAndOffGridPointsIgnored) {
  // Grid: 4 columns at 0, 1, 2, 3 and 3 rows at 0, 1, 2; slot 0 of the point
  // arrays is unused.
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const std::vector<float> lon{99.0f, 2.5f, -0.49f, -0.5f, 3.5f, 1.49f, 0.5f, 1.0f, nan, inf, -inf, 3.4f};
  const std::vector<float> lat{99.0f, 0.5f, 1.0f, 1.0f, 0.0f, 2.5f, -0.5f, nan, 1.0f, 1.0f, 1.0f, 2.4f};
  // Point 1, (2.5, 0.5): halves go up, to column 4 (at 3) and row 2 (at 1).
  // Point 2, (-0.49, 1): column 1, row 2.
  // Point 3, (-0.5, 1): -0.5 rounds to -1, off the grid (not to column 1).
  // Point 4, (3.5, 0): column 5, off the grid.
  // Point 5, (1.49, 2.5): row 4, off the grid.
  // Point 6, (0.5, -0.5): row 0, off the grid.
  // Points 7 to 10: not numbers or infinite, ignored.
  // Point 11, (3.4, 2.4): the last cell, column 4, row 3.
  std::vector<float> cells(12, 7.0f);
  contour_to_grid(cells, 0.0f, 0.0f, 1.0f, 1.0f, 4, 3, lon.data(), lat.data(), 11);
  const std::vector<float> expected{
      0, 0, 0, 0,  // row 1
      1, 0, 0, 1,  // row 2
      0, 0, 0, 1,  // row 3
  };
  EXPECT_EQ(cells, expected);
}

TEST(ContourToGrid, OriginAndSpacingOfTheGrid) {
  // 1.5-degree grid from (-180, -90): 0.75E is half a spacing east of the
  // column at 0 (i = 121), so it goes to 1.5E (i = 122); 45.75N is half a
  // spacing north of the row at 45 (j = 91), so it goes to 46.5N (j = 92).
  const std::vector<float> lon{0.0f, 0.75f, -180.0f}, lat{0.0f, 45.75f, -90.0f};
  std::vector<float> cells(241 * 121, 0.0f);
  contour_to_grid(cells, -180.0f, -90.0f, 1.5f, 1.5f, 241, 121, lon.data(), lat.data(), 2);
  EXPECT_EQ(cells[(92 - 1) * 241 + (122 - 1)], 1.0f);
  EXPECT_EQ(cells[0], 1.0f);
  float total = 0.0f;
  for (float v : cells) total += v;
  EXPECT_EQ(total, 2.0f);
}

TEST(ContourToGrid, GridSmallerThanItsSizeIsRefused) {
  const std::vector<float> lon{0.0f, 1.0f}, lat{0.0f, 1.0f};
  std::vector<float> cells(5, 7.0f);
  EXPECT_THROW(contour_to_grid(cells, 0.0f, 0.0f, 1.0f, 1.0f, 3, 2, lon.data(), lat.data(), 1), std::invalid_argument);
  EXPECT_EQ(cells[0], 7.0f);
}

}  // namespace
}  // namespace tonguescan
