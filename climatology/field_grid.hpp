#pragma once
// Streamer numbers on a field's own longitude-latitude grid, for studies
// that put the streamers beside other fields of the same data: the
// gridding of the programs run with the field's regular grid in place of
// theirs.
//
// The field's coordinates are taken as the file stores them (any order,
// longitudes 0..360 or -180..180, a repeated closing column included, a
// regional window), and the numbers come back in that same order, so that
// cell [j * nx + i] lies under the field's own value (i, j).
//
// What differs from the programs' grid, and why:
// 1. The gridding compares grid and contour longitudes without wrapping,
//    and the contour's longitudes lie in [-180, 180). A field whose
//    longitudes all lie in [-180, 180] is gridded at them as they are (so
//    that the programs' own grid, whose last column is 180, is gridded
//    exactly as the programs grid it). Any other field's longitudes are
//    brought into [-180, 180) as the contour's are (180 becomes -180).
// 2. Those longitudes, sorted, may not be one regular run (a 0..360 field
//    becomes -180..-dlon and 0..180-dlon, a regional window across the date
//    line two pieces): each regular piece is gridded as a grid of its own.
//    A column's numbers depend only on its own longitude, so the pieces
//    give what one grid over all of them would.
// 3. A southern contour is gridded at the mirrored latitudes and its rows
//    moved back by the gridding's own mirroring, which needs the mirrored
//    rows on the grid. Where the field's rows do not reach them (a
//    regional southern window), the rows are extended by whole steps until
//    they do, and only the field's rows are kept: on a grid symmetric about
//    the equator nothing is added, and a regional field gets the streamers
//    that lie on it instead of nothing.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "driver/run.hpp"
#include "driver/variant.hpp"

namespace tonguescan::climatology {

class FieldGridding {
 public:
  // lon, lat: the field's coordinates in its own order, each a regular axis
  // of at least two values. Throws std::invalid_argument otherwise.
  FieldGridding(std::vector<double> lon, std::vector<double> lat);

  std::size_t nx() const { return lon_.size(); }
  std::size_t ny() const { return lat_.size(); }
  const std::vector<double>& lon() const { return lon_; }
  const std::vector<double>& lat() const { return lat_; }

  // The streamer numbers of `run` (after detect_and_grid: the contour,
  // labels and projection as the program's gridding received them) on the
  // field's grid: out[j * nx + i], nx * ny cells. Returns the number of
  // cells marked.
  std::int64_t grid(const Variant& v, const Run& run, std::vector<std::int16_t>& out) const;

  // Columns that stand for the same place as an earlier column (a repeated
  // closing column): its index, else the column's own.
  std::size_t same_place(std::size_t i) const { return place_of_[i]; }

 private:
  struct Piece {
    float lon0;
    int nx;
  };
  std::vector<double> lon_, lat_;
  float dlon_ = 0.0f, dlat_ = 0.0f;
  std::vector<Piece> pieces_;
  std::vector<int> piece_of_, column_of_;  // per field column: its piece and column there (from 0)
  std::vector<std::size_t> place_of_;
  double lat_first_ = 0.0, lat_last_ = 0.0;  // ascending
  bool lat_descending_ = false;
};

}  // namespace tonguescan::climatology
