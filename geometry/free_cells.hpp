#pragma once
// A raster of the cells that no edge of a closed polygon comes near, for
// deciding many point tests at once: every point of a rectangle of free
// cells has the same winding number, so one exact test answers for all of
// them. The search uses it for the chord samples of a whole block of
// partners, which lie in a box of the plane that it can bound exactly.
//
// Why a rectangle of free cells holds no point of the polygon, in steps
// (coordinates of at most 1000 in magnitude, geometry/coordinate_bound.hpp,
// else the raster is not built).
// 1. Cells: cell i of x is the real interval [x0 + i h, x0 + (i + 1) h] for
//    the stored doubles x0 and h, the first and last cell reaching on to
//    infinity; likewise in y. A point's cell is clamp(floor((v - x0) / h)),
//    taken in double: the quotient is within 2u of the true one (u = 2^-53)
//    for |v - x0| <= 3000, so a point lies within 2u 3000 < 1e-12 of the
//    cell it is given (its distance in the plane, not in cells).
// 2. Marking: each edge is clipped to every row it comes within `margin` of
//    (the row's interval of y widened by margin on both sides), and the
//    cells of that row from the clipped part's smallest x - margin to its
//    largest x + margin are marked. The clip's parameters t = (r - ya) /
//    (yb - ya) carry a relative error of at most 3u and are clamped to
//    [0, 1] (monotone), so the clipped ends are within 6u 2000 + 2u 1000 <
//    2e-11 of the true ones; row and column bounds are off by less than
//    1e-12 (step 1).
// 3. Hence a point of an edge within margin / 2 (in each coordinate) of a
//    cell marks that cell: its row is found (margin / 2 - 1e-12 to spare),
//    the clip contains it, and its x lies within margin / 2 + 2e-11 <
//    margin of the clipped range. A cell left unmarked is free: no point of
//    the polygon lies within margin / 2 of it.
// 4. The free cells of a rectangle, each widened by margin / 4, form one
//    connected region holding no point of the polygon, so the winding
//    number is the same everywhere in it. A point whose cell (step 1)
//    lies in the rectangle is within 1e-12 < margin / 4 of that cell, so in
//    the region: not on the polygon, with the region's winding number.
// The margin, 1e-9, is fifty times the largest rounding of steps 1 and 2.

#include <array>
#include <cstdint>

namespace tonguescan {

class FreeCells {
 public:
  static constexpr int max_side = 4096;
  static constexpr double margin = 1e-9;
  // Keeps the marking's cost and the side's choice in range.
  static constexpr int max_edges = 100000;

  // The raster of the polygon x[first..last], y[first..last], closed by the
  // edge from last back to first. Not built (usable() false) for fewer
  // than 3 edges or more than max_edges, a coordinate beyond 1000 or not
  // finite, or a polygon of no extent.
  void build(const float* x, const float* y, int first, int last);
  bool usable() const { return usable_; }
  // Step 1's cell of a coordinate; only for a usable raster.
  int cell_x(float v) const { return cell_of(v, x0_); }
  int cell_y(float v) const { return cell_of(v, y0_); }
  // Whether every cell (i, j) with i_lo <= i <= i_hi, j_lo <= j <= j_hi is
  // free (step 3); indices as cell_x and cell_y give them.
  bool free(int i_lo, int j_lo, int i_hi, int j_hi) const;
  int side() const { return usable_ ? side_ : 0; }

 private:
  static constexpr int words = max_side / 64;  // of a row
  int cell_of(double v, double origin) const;
  void mark_edge(double xa, double ya, double xb, double yb);

  bool usable_ = false;
  int side_ = 0;
  double x0_ = 0.0, y0_ = 0.0, h_ = 1.0;
  // Bit i % 64 of word marked_[j * words + i / 64]: cell (i, j) is marked.
  std::array<std::uint64_t, static_cast<std::size_t>(max_side) * words> marked_{};
};

}  // namespace tonguescan
