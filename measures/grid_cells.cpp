/*
 * Scans a marked grid once, row by row, and adds up cell count and area per streamer number. Area
 * depends on the row alone, so tally_cells asks cell_area_km2 once per row. It uses
 * columns_per_turn to find the column one turn to the west, so that a place covered twice adds its
 * area once.
 */
#include "measures/grid_cells.hpp"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "measures/sphere.hpp"

namespace tonguescan {

namespace {

constexpr double pi = 3.14159265358979323846;
constexpr double rad_per_deg = pi / 180.0;

float grid_lat(const MarkedGrid& g, int j) { return static_cast<float>(j - 1) * g.dlat + g.lat0; }
float grid_lon(const MarkedGrid& g, int i) { return static_cast<float>(i - 1) * g.dlon + g.lon0; }

// The number of columns in one turn, when a whole number of spacings makes
// one; 0 otherwise (no column then repeats another).
int columns_per_turn(const MarkedGrid& g) {
  if (!(g.dlon > 0.0f)) return 0;
  const double turn = 360.0 / static_cast<double>(g.dlon);
  const double whole = std::round(turn);
  // Spacing 1.5 gives 240 columns; 0.7 gives 514.29, not whole, so 0. The upper bound keeps the
  // cast within int.
  return std::fabs(turn - whole) < 1e-9 * whole && whole >= 1.0 && whole < 1e9 ? static_cast<int>(whole) : 0;
}

}  // namespace

double cell_area_km2(const MarkedGrid& g, int j) {
  const double lat = grid_lat(g, j);
  const double half = 0.5 * static_cast<double>(g.dlat);
  // With spacing 1.5, a row at -90 keeps only the band from -90 to -89.25.
  const double south = std::max(-90.0, lat - half), north = std::min(90.0, lat + half);
  if (!(north > south)) return 0.0;
  const double r_km = measure_radius_m / 1000.0;
  return r_km * r_km * static_cast<double>(g.dlon) * rad_per_deg *
         (std::sin(north * rad_per_deg) - std::sin(south * rad_per_deg));
}

std::vector<CellTally> tally_cells(const MarkedGrid& g, int highest) {
  if (g.nx < 0 || g.ny < 0 || g.cells.size() < static_cast<std::size_t>(g.nx) * static_cast<std::size_t>(g.ny)) {
    throw std::invalid_argument("tally_cells: grid smaller than nx * ny or negative size");
  }
  // One slot more than highest, so that a number is its own index; a negative highest leaves just
  // slot 0.
  std::vector<CellTally> tally(static_cast<std::size_t>(std::max(highest, 0)) + 1);
  const int turn = columns_per_turn(g);
  const auto number_at = [&](int i, int j) {
    const float value =
        g.cells[static_cast<std::size_t>(j - 1) * static_cast<std::size_t>(g.nx) + static_cast<std::size_t>(i - 1)];
    // Out-of-range values (NaN, huge) belong to no streamer; lroundf would
    // not represent them.
    if (!(std::fabs(value) < 2.0e9f)) return 0L;
    return lroundf(value);
  };
  for (int j = 1; j <= g.ny; ++j) {
    const double area = cell_area_km2(g, j);
    for (int i = 1; i <= g.nx; ++i) {
      // A shortcut for exact zeros; a value such as 0.4 goes on, rounds to 0 and is dropped by the
      // range test below.
      if (g.cells[static_cast<std::size_t>(j - 1) * static_cast<std::size_t>(g.nx) + static_cast<std::size_t>(i - 1)] ==
          0.0f) {
        continue;  // most of the grid
      }
      const long number = number_at(i, j);
      if (number < 1 || number > highest) continue;
      CellTally& t = tally[static_cast<std::size_t>(number)];
      ++t.cells;
      // With spacing 1.5 from -180, column 241 at 180 is compared with column 1. The longitudes
      // must differ by exactly 360 in single precision.
      const bool repeats =
          turn > 0 && i > turn && grid_lon(g, i) - grid_lon(g, i - turn) == 360.0f && number_at(i - turn, j) == number;
      if (!repeats) t.area_km2 += area;
    }
  }
  return tally;
}

}  // namespace tonguescan
