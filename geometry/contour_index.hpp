#pragma once
// A raster over the polar plane that answers the point test without walking
// the contour, where that answer is provably the walk's.
//
// Why it may: for a closed contour with maxseg < 3.9, the walk's strided
// polygon winds around a point exactly as often as the contour itself does
// (a skipped stretch and its chord stay within m - 2 + maxseg/2 of the
// point where the step starts, m away from the test point). Where the point
// lies in a raster cell that no contour segment comes within maxseg of,
// that winding number is the one at the cell's centre, found once per
// contour by counting crossings along each raster row; no step of the walk
// then passes near the point, and the float error bound of the angle sum
// (geometry/winding.hpp) holds for at most 2000 steps. The number of steps is
// bounded from counts of contour points around the point: from point i the
// walk strides s(i), the stride at the points it skips grows by at most one
// per point (and by one more where floats round the other way), so each step
// but the last uses up at least 1/2 of the sum over all points of 1/s, and
// s >= 2^k - 0.6 for points farther than 2 + 2^k maxseg.

#include <array>
#include <cstdint>

namespace tonguescan {

class ContourIndex {
 public:
  static constexpr int max_cells = 1600;  // per side

  // Builds the index for the closed contour xc[1..n], yc[1..n]; an index
  // that cannot be built (open contour, maxseg outside [0.005, 3.9), too
  // many crossings) answers -1 everywhere.
  void build(const float* xc, const float* yc, int n, float maxseg);

  // check_point_inout's flag for (px, py), or -1 where the index cannot
  // prove it.
  int flag(float px, float py) const;

 private:
  int vertices_in(int i_lo, int j_lo, int i_hi, int j_hi) const;  // clamped, inclusive
  int cell_x(double x) const;
  int cell_y(double y) const;

  bool usable_ = false;
  int n_ = 0;
  double maxseg_ = 0.0;
  double x0_ = 0.0, y0_ = 0.0, cell_ = 1.0;
  int nx_ = 0, ny_ = 0;
  int expand_ = 0;  // cells within which a segment may touch a cell
  // Summed counts of vertices: sum_[(j) * (nx + 1) + i] = vertices in cells [0, i) x [0, j).
  std::array<std::int32_t, (max_cells + 1) * (max_cells + 1)> sum_{};
  // Winding number at the centre of each cell (valid where no segment comes near).
  std::array<std::int16_t, max_cells * max_cells> winding_{};
};

}  // namespace tonguescan
