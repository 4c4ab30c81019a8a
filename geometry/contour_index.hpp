#pragma once
// A raster over the polar plane that answers the point test without walking
// the contour, where that answer is provably the walk's: far from the
// contour and next to it alike.
//
// Preconditions (build checks them and stays unusable otherwise):
// the contour xc[1..n], yc[1..n] is closed (point n = point 1), maxseg is
// its true largest step with 0.005 <= maxseg < 3.9, and every coordinate is
// ordinary (geometry/coordinate_bound.hpp); flag also needs an ordinary
// test point.
//
// Why the raster's answer is the walk's, in steps (u = 2^-24).
// 1. The walk's polygon. From walk point i, m away from the test point p in
//    the larger coordinate, the walk strides s = round((m - 2) / maxseg)
//    (1 where m <= 2, clipped at n). When s > 1, the skipped points and the
//    chord to point i + s lie within s maxseg <= m - 2 + maxseg / 2 of
//    point i, the float quotient's rounding (relative u) inside the margin
//    of 3.9 below 4; p lies at least m from point i. So that stretch with
//    its chord closes a loop around a disc that misses p by
//    2 - maxseg / 2 > 0.05: replacing every stretch by its chord keeps the
//    winding number around p, the strided polygon winds around p exactly
//    as the contour does, and every chord of a stride above 1 passes at
//    least 0.05 from p. A stride of 1 is a contour segment.
// 2. The walk's float vectors u_k = fl(xc_k - px) are the exact ones, each
//    component rounded by a relative u: each turns by at most 1.5u rad. The
//    principal angle of a step then moves by at most 3u unless the step is
//    within 3u of 180 degrees; step 4 shows none is, so the float polygon
//    has the winding number of the exact one.
// 3. No step leaves the error bounds of geometry/winding.hpp: no vector
//    of squared length outside [1e-12, 1e18] and none nearly opposite
//    (step_is_clear).
//    - A chord (stride above 1) passes at least 0.05 from p, and its
//      vectors are shorter than 2829 (ordinary coordinates), so its sine,
//      where the cosine is negative, exceeds 1.7e-5 (coordinate_bound.hpp);
//      its vectors are longer than 0.05 and shorter than 1e9.
//    - A segment can fail step_is_clear only when it passes within
//      near_reach = maxseg sqrt(1.1e-10) + 1e-6 of p: nearly opposite
//      vectors (negative cosine) have the smaller one shorter than the
//      segment, and their distance from the segment is below that length
//      times the sine; a vector shorter than 1e-6 has its end that near.
//      Every segment that comes within near_reach of a cell is listed for
//      it, and flag runs step_is_clear on the float vectors of each.
// 4. A step with |sin| >= 1.05e-5 is 1e-5 rad (far more than 3u) away from
//    180 degrees.
// 5. The number of steps: from point i the walk strides s(i); along the
//    points it skips the stride grows by at most one per point (one more
//    where floats round the other way), so each step but the last uses up
//    at least 1/2 of the sum over all points of 1/s, and s >= 2^k - 0.6
//    for points farther than 2 + 2^k maxseg. Vertex counts of square
//    blocks of cells bound that sum from above.
// 6. The error of the float sum: at most 0.038 degrees a step (the worst
//    class of winding.hpp) and half an ulp of the largest partial sum an
//    addition. A partial sum is the turn of the walk's vector against its
//    first (below 360), plus 360 times the net crossings of the ray
//    y = py, x > px so far, plus the error so far (below 179): below
//    360 (c + 2), where c counts the segments whose y range meets p's row
//    of cells. By step 1 a chord crosses the ray, net, as often as the
//    stretch it replaces, and each segment of it at most once. When all
//    this stays below 179 degrees, the sum lies on the same side of 180 as
//    360 w. Steps 5 and 6 hold or fail for a whole cell, so each cell is
//    decided once, on its first query.
// 7. The winding number w: at the centre c of p's cell it is counted once
//    per contour along the cell's row (signed crossings right of c, the
//    half-open rule at vertices, as any ray count; exact where no segment
//    passes within about 1e-12 of c, and flag checks that). From c to p
//    only the segments that meet the cell can cross, and all are listed:
//    each crossing adds 1 when p lies to the left of the segment, -1 to the
//    right. A segment of length 0 (a repeated point) crosses nothing. Orientations are taken in double and trusted only
//    when above their standard forward error bound; where one is not, flag gives -1.

#include <array>
#include <cstdint>

namespace tonguescan {

class ContourIndex {
 public:
  // Per side. The index lives in the run, which is copied byte for byte:
  // fixed arrays, about 20 MB in all.
  static constexpr int max_cells = 1280;
  static constexpr int max_listed = 1 << 20;  // entries of the segment lists

  // Builds the index for the closed contour xc[1..n], yc[1..n]; an index
  // that cannot be built (a precondition above fails, too many crossings)
  // answers -1 everywhere.
  void build(const float* xc, const float* yc, int n, float maxseg);

  // check_point_inout's flag for (px, py), or -1 where the index cannot
  // prove it. Not for concurrent calls on one index (it caches per cell).
  int flag(float px, float py) const;

 private:
  int vertices_in(int i_lo, int j_lo, int i_hi, int j_hi) const;  // clamped, inclusive
  int cell_x(double x) const;
  int cell_y(double y) const;
  int max_steps_from(int i, int j) const;                       // step 5's bound for any point of cell (i, j)
  bool provable(int i, int j) const;                            // steps 5 and 6 for any point of cell (i, j)
  bool list_segments(const float* xc, const float* yc, int n);  // false when the lists overflow

  bool usable_ = false;
  int n_ = 0;
  double maxseg_ = 0.0;
  double near_reach_ = 0.0;
  double x0_ = 0.0, y0_ = 0.0, cell_ = 1.0;
  int nx_ = 0, ny_ = 0;
  const float* xc_ = nullptr;
  const float* yc_ = nullptr;
  // Summed counts of vertices: sum_[(j) * (nx + 1) + i] = vertices in cells [0, i) x [0, j).
  std::array<std::int32_t, (max_cells + 1) * (max_cells + 1)> sum_{};
  // Winding number at the centre of each cell.
  std::array<std::int16_t, max_cells * max_cells> winding_{};
  // Whether steps 5 and 6 hold for every point of a cell, found on the
  // cell's first query: flag changes this cache, so one index serves one
  // thread (each run has its own).
  enum : std::uint8_t { unknown, yes, no };
  mutable std::array<std::uint8_t, max_cells * max_cells> provable_{};
  // Segments whose y range meets each row (step 6).
  std::array<std::int32_t, max_cells + 1> row_segments_{};
  // Segments k (from point k to k + 1) that come within near_reach of each
  // cell: segment_[first_[c] .. first_[c + 1] - 1].
  std::array<std::int32_t, max_cells * max_cells + 1> first_{};
  std::array<std::int32_t, max_listed> segment_{};
};

}  // namespace tonguescan
