#pragma once
// How many cells of a streamer grid each streamer number holds, and their area.

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace tonguescan {

// A grid as the programs write it: nx * ny floats, longitude index fastest;
// cell (i, j), counted from 1, is cells[(j - 1) * nx + (i - 1)] and stands
// for longitude (i - 1) * dlon + lon0 and latitude (j - 1) * dlat + lat0
// (single precision, as the gridding computes them).
struct MarkedGrid {
  std::span<const float> cells;
  float lon0, lat0, dlon, dlat;
  int nx, ny;
};

// The same grid holding streamer numbers as the climatology's CF file
// stores them (int16; 0 outside streamers, negative where no run was made).
struct NumberGrid {
  std::span<const std::int16_t> cells;
  float lon0, lat0, dlon, dlat;
  int nx, ny;
};

struct CellTally {
  std::int64_t cells = 0;
  double area_km2 = 0.0;
  // First moment of the cells (km^2 times the unit position vector,
  // integrated exactly over each cell), whose direction is their centroid
  // (measures/centroid.hpp). Sums of tallies are tallies of the union.
  std::array<double, 3> moment{0.0, 0.0, 0.0};
};

// Area (km^2, sphere of radius 6370 km) of the cell of row j: the band
// between the parallels half a spacing below and above its latitude
// (clipped at the poles) and between the meridians half a spacing west and
// east of its longitude.
double cell_area_km2(const MarkedGrid& grid, int j);

// Tally of numbers 1..highest, at index number (index 0 unused). A cell
// belongs to the number its value rounds to (halves away from zero), as the
// cell list reads it; other values are ignored. Every cell is counted, but a
// cell whose longitude lies a whole turn east of another column's (the
// column at 180 of a grid from -180 that covers 361.5 degrees) adds no area
// when that column's cell of the same row holds the same number: the two
// stand for one place. Throws std::invalid_argument when the grid holds
// fewer than nx * ny values or nx, ny is negative.
std::vector<CellTally> tally_cells(const MarkedGrid& grid, int highest);
std::vector<CellTally> tally_cells(const NumberGrid& grid, int highest);

}  // namespace tonguescan
