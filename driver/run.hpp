#pragma once
// All state of one run. A program holds exactly one, zero-initialised, in
// static storage; the driver passes it by reference, so that several runs can
// later live side by side in one process.
//
// Arrays are counted from 1: slot 0 is never used.

#include <array>
#include <cstdint>
#include <type_traits>

#include "driver/free_format.hpp"
#include "geometry/constants.hpp"
#include "geometry/contour_index.hpp"
#include "geometry/exact_winding.hpp"
#include "geometry/free_cells.hpp"
#include "geometry/inout.hpp"

namespace tonguescan {

inline constexpr int record_capacity = 100000;
inline constexpr int grid_capacity = 720 * 361;

// Contour records, selected ones at 1..n in file order.
struct RecordStore {
  std::array<FixedText<25>, record_capacity + 1> c_file;
  std::array<FixedText<4>, record_capacity + 1> c_year;
  std::array<FixedText<2>, record_capacity + 1> c_month, c_day, c_hour, c_hem;
  std::array<std::int32_t, record_capacity + 1> c_level;
  std::array<float, record_capacity + 1> c_thresh, c_lon, c_lat;
};

// The contour: closed (1..m, m = n + 1) and, during the search, tripled (1..3m).
// Entries above 3m stay zero.
struct ContourArrays {
  std::array<float, contour_capacity + 1> s_lon, s_lat, x, y, dist;
  std::array<std::int32_t, contour_capacity + 1> label;
};

struct RunParameters {
  FixedText<200> input_name;  // only the first name_width characters are used
  FixedText<200> output_name;
  FixedText<2> hem_code;
  std::int32_t level;
};

// Wall-clock seconds spent in the phases of the last run (for benchmarks).
struct PhaseTimes {
  double input_s;   // run parameters, contour file, preparation
  double search_s;  // partner scan with its chord tests, refinement excluded
  double refine_s;  // refinement of the candidates
  double grid_s;    // labelling and gridding
  double output_s;  // data file or cell list
};

struct Run {
  RunParameters params;
  RecordStore records;
  ContourArrays contour;
  int n;                                  // selected points
  int m;                                  // entries of the closed contour
  float maxseg;                           // largest step of the closed contour in the polar plane
  bool southern;                          // contour's hemisphere, from the first selected latitude
  std::array<float, grid_capacity> str2;  // streamer grid, nx * ny used
  // Zero (fast) in the programs; tests set the reference to compare.
  Algorithm algorithm;
  // Zero (legacy) in the programs; the command's --point-test sets it.
  PointTest point_test;
  // Entries 1..3m on the unit sphere, and the point-test raster of the
  // closed contour, for the fast partner scan.
  std::array<double, contour_capacity + 1> unit_x, unit_y, unit_z;
  // Blocks of base_block consecutive entries (block b holds entries
  // b * base_block + 1 ..): the mean direction of each, and the cosine
  // below which an entry's dot product with it puts the whole block beyond
  // the base length (search.cpp); -2 where the block cannot be skipped.
  static constexpr int base_block = 32;
  static constexpr int base_blocks = contour_capacity / base_block + 1;
  std::array<double, base_blocks> block_x, block_y, block_z, block_far;
  ContourIndex index;
  // The bands of the closed contour for the exact point test, and the
  // free cells with the boxes of the entries of each block (of
  // block_sizes[level] entries, block b holding b * size + 1 ..), with
  // which the exact search passes over a block of partners at once.
  BandIndex bands;
  FreeCells free_cells;
  static constexpr int box_levels = 3;
  static constexpr std::array<int, box_levels> block_sizes{256, base_block, 8};
  struct Box {
    float x_lo, x_hi, y_lo, y_hi;
    bool ok;  // all entries lie within 3m and are ordinary
  };
  // Level l's block b at box[box_start[l] + b].
  static constexpr std::array<int, box_levels> box_start{0, contour_capacity / 256 + 1,
                                                         contour_capacity / 256 + contour_capacity / base_block + 2};
  std::array<Box, box_start[2] + contour_capacity / 8 + 1> box;
  PhaseTimes times;
};

// Benchmarks copy a prepared Run byte for byte; what a run hands on to its
// output step lives in RunOutcome (driver/detection.hpp), not here.
static_assert(std::is_trivially_copyable_v<Run>);

}  // namespace tonguescan
