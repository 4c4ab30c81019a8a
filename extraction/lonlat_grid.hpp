#pragma once
// A regular longitude-latitude grid as the extraction works on it, and one
// horizontal field on it.

#include <cstddef>
#include <vector>

namespace tonguescan::extraction {

struct LonLatGrid {
  // Ascending longitudes (degrees, as in the file: 0..360 or -180..180), a
  // repeated closing column (lon0 + 360) removed.
  std::vector<double> lon;
  // Ascending latitudes (degrees); a file with descending latitudes is
  // read in reverse.
  std::vector<double> lat;
  // The columns cover all longitudes: the cell between the last and the
  // first column exists.
  bool periodic = false;
  std::size_t nx() const { return lon.size(); }
  std::size_t ny() const { return lat.size(); }
};

// Values at the grid nodes, value(i, j) = values[j * nx + i] (i eastward,
// j northward, from 0); NaN marks a missing value.
struct HorizontalField {
  const LonLatGrid* grid = nullptr;
  std::vector<double> values;
  double at(std::size_t i, std::size_t j) const { return values[j * grid->nx() + i]; }
};

}  // namespace tonguescan::extraction
