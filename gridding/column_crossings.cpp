#include "gridding/column_crossings.hpp"

#include <algorithm>
#include <cmath>

#include "geometry/geometry.hpp"
#include "geometry/winding.hpp"

namespace tonguescan {

// Why the crossings of a column's meridian give the plain sum's decision for
// a cell far from the polygon.
//
// The plain walk of a run sums, in float, the getangle angles between the
// float vectors u_k = (fl(x(k) - gx), fl(y(k) - gy)) of consecutive polygon
// points (the L - 1 steps of the run and its closing chord, L = last - first
// + 1 steps in all), plus the step onto point last + 1, which it takes off
// again, and marks the cell P = (gx, gy) when the sum exceeds 180 in
// magnitude. Write u = 2^-24.
// 0. Rounded differences. Every point first..last + 1 and P lie within
//    `max_coordinate` (column_proof_bound, decide), so each component of a
//    difference is below 2048 and rounds by at most 2^-24 x 2048 = 1.2e-4:
//    the polygon of the u_k is the polygon of the points, seen from P, with
//    each vertex moved by e <= 1.8e-4, and so is every point of its edges
//    (they move as convex combinations of their ends).
// 1. Clear steps. A step u -> v whose float test of step_is_clear fails with
//    lengths in range has, for the float vectors, dot < 0 and |sin| < 1.05e-5;
//    the float products are within a few u of the exact ones, so the exact
//    angle at the origin between u and v is within 1.1e-5 of 180 degrees.
//    Then |v - u|^2 >= |u|^2 + |v|^2 >= 2 |u| |v|, so the height of the
//    origin over the edge u v, |u| |v| |sin| / |v - u|, is below
//    0.55e-5 |v - u|, and since the angle is obtuse the foot lies on the
//    edge. By step 0 P then lies within 0.55e-5 (|AB| + 2e) + e of the
//    original edge AB. A cell at least delta = `min_distance` +
//    `relative_distance` x (the longest edge) away from every edge therefore
//    has every step clear: its vectors are at least delta - e > 8e-4 long
//    (squares far above min_length2) and below 2900 (squares far below
//    max_length2).
// 2. Error of the sum. For clear steps each float angle is within
//    small_step_error_deg of the exact principal angle (the worst class of
//    geometry/winding.hpp), and the exact principal angles of the closed
//    polygon of the u_k add up to exactly 360 w', w' its winding number around
//    the origin, which is w, the winding number of the run's polygon around
//    P: by step 0 the one polygon moves into the other by at most e, never
//    meeting P, which lies more than delta > e from it. The plain sum makes
//    L + 1 float additions (L - 2 for the run's steps after the first, one
//    each for the step onto point last + 1, for taking it off and for the
//    chord); every float angle is at most 180.0001 in magnitude (the extra
//    one too: its points are finite, and getangle gives 0 for a zero
//    vector), so every partial sum is below B = 181 (L + 2) and each
//    addition rounds by at most 2^(ilogb(B) - 24). When
//    L small_step_error_deg + (L + 1) 2^(ilogb(B) - 24) is below
//    max_total_error_deg (179), |sum - 360 w| < 179: the sum exceeds 180 in
//    magnitude exactly when w is not 0. column_proof_bound checks this once
//    per run, with every point first..last + 1 within max_coordinate.
// 3. The column's frame. The cells of a column lie on the meridian through
//    the pole (the origin of the plane) at the column's longitude, up to the
//    rounding of latlon_to_xy_point (a colatitude of at most 180 times the
//    same sinf and cosf: below 1.1e-5 off the line). Its direction (dx, dy)
//    is that of the point at colatitude 1, normalised in double. In double,
//    t = p . d and s = p x d (the offset across the meridian) of points
//    within `max_coordinate` are within 1e-12 of their exact values, and the
//    frame is a rotation up to 1e-16.
// 4. A cell is taken only when |s| <= `max_offset` (its own rounding is far
//    below that). Its foot P0 on the meridian (s = 0, the same t) is then
//    within max_offset of it.
// 5. Let near = 1.001 delta + 2 max_offset. A cell is far from an edge when
//    the edge's range of s misses [-near, near], or when the cell's t lies
//    outside the range of t of the part of the edge within the strip
//    |s| <= near, widened by near. Every point Q of the edge then differs
//    from P by more than delta in s (|s(Q)| > near, |s(P)| <= max_offset) or
//    in t (Q in the strip; the ends of that part, found by interpolating s
//    in double, are within 1e-10 in t), so P is more than delta from the
//    edge (step 3 costs far less than the 0.001 delta to spare), and P0 more
//    than delta - max_offset > 0.
// 6. The segment P P0 is shorter than P's distance to the polygon, so it
//    meets no edge and w(P) = w(P0). w(P0) is the signed count of the edges
//    that cross the meridian beyond P0 (t greater than P0's): an edge from
//    s <= 0 to s > 0 counts +1, the other way -1 (the half-open rule counts
//    a point on the meridian on one side only, so a vertex there is crossed
//    once). The signs of s are those of the computed values: the count is
//    that of the polygon with its points moved by at most 1e-12 (step 3),
//    which has the same winding number around P0, which lies more than
//    delta - max_offset from both. A crossing point lies on the polygon and
//    on the meridian, hence at least that far from P0 in t, while its t is
//    computed within 1e-10: the comparison with P0's t is exact. Only
//    whether w is 0 matters, so the orientation of the count does not.
// 7. With steps 1 and 2, w(P) not 0 is the plain sum's decision. Cells near
//    an edge, or off the meridian, go to the walk.
namespace {
constexpr double min_distance = 1e-3;       // step 1: over five times the 1.8e-4 of step 0
constexpr double relative_distance = 1e-4;  // step 1: 18 times the 0.55e-5 |AB| of a step not clear
constexpr double max_coordinate = 1e3;      // step 0: differences below 2048 (the plane holds colatitudes <= 180)
constexpr double max_offset = 1e-4;         // step 4: a tenth of min_distance, ten times step 3's rounding
constexpr double max_angle_deg = 181.0;     // step 2: above the 180.0001 of any float angle
}  // namespace

ColumnProofBound column_proof_bound(const float* x, const float* y, int first, int last) {
  ColumnProofBound bound;
  const int steps = last - first + 1;
  for (int k = first; k <= last + 1; ++k) {
    if (!(std::fabs(static_cast<double>(x[k])) <= max_coordinate) ||
        !(std::fabs(static_cast<double>(y[k])) <= max_coordinate))
      return bound;
  }
  const double partial_bound = max_angle_deg * (steps + 2);
  const double error = steps * small_step_error_deg + (steps + 1) * std::ldexp(1.0, std::ilogb(partial_bound) - 24);
  if (!(error < max_total_error_deg)) return bound;
  double longest = 0.0;
  for (int k = first; k <= last; ++k) {
    const int next = k < last ? k + 1 : first;
    longest = std::max(longest, std::hypot(static_cast<double>(x[next]) - static_cast<double>(x[k]),
                                           static_cast<double>(y[next]) - static_cast<double>(y[k])));
  }
  const double delta = min_distance + relative_distance * longest;
  bound.usable = true;
  bound.near = 1.001 * delta + 2.0 * max_offset;
  return bound;
}

void ColumnCrossings::build(const ColumnProofBound& bound, const float* x, const float* y, int first, int last,
                            float lon) {
  usable_ = bound.usable;
  near_.clear();
  crossings_.clear();
  beyond_.clear();
  if (!usable_) return;
  float ux, uy;
  latlon_to_xy_point(89.0f, lon, ux, uy);  // colatitude 1: the direction itself
  const double length = std::hypot(static_cast<double>(ux), static_cast<double>(uy));
  if (!(length > 0.5)) {
    usable_ = false;
    return;
  }
  dx_ = static_cast<double>(ux) / length;
  dy_ = static_cast<double>(uy) / length;
  const std::size_t count = static_cast<std::size_t>(last - first + 1);
  t_.resize(count);
  s_.resize(count);
  for (std::size_t k = 0; k < count; ++k) {
    const double px = x[first + static_cast<int>(k)], py = y[first + static_cast<int>(k)];
    t_[k] = px * dx_ + py * dy_;
    s_[k] = px * dy_ - py * dx_;
  }
  const double near = bound.near;
  for (std::size_t a = 0; a < count; ++a) {
    const std::size_t b = a + 1 < count ? a + 1 : 0;  // the last edge is the closing chord
    const double sa = s_[a], sb = s_[b], ta = t_[a], tb = t_[b];
    if (std::min(sa, sb) <= near && std::max(sa, sb) >= -near) {
      // The part of the edge within the strip |s| <= near (step 5).
      double lo = 0.0, hi = 1.0;
      if (!(std::fabs(sa) <= near && std::fabs(sb) <= near)) {
        // One end lies outside the strip, so sb - sa is not 0.
        const double l1 = (-near - sa) / (sb - sa), l2 = (near - sa) / (sb - sa);
        lo = std::clamp(std::min(l1, l2), 0.0, 1.0);
        hi = std::clamp(std::max(l1, l2), 0.0, 1.0);
      }
      const double t1 = ta + (tb - ta) * lo, t2 = ta + (tb - ta) * hi;
      near_.push_back({std::min(t1, t2) - near, std::max(t1, t2) + near});
    }
    const bool a_below = sa <= 0.0, b_below = sb <= 0.0;
    if (a_below != b_below) crossings_.push_back({ta + (tb - ta) * (sa / (sa - sb)), a_below ? 1 : -1});
  }
  std::sort(near_.begin(), near_.end());
  std::size_t merged = 0;
  for (std::size_t k = 0; k < near_.size(); ++k) {
    if (merged > 0 && near_[k].first <= near_[merged - 1].second) {
      near_[merged - 1].second = std::max(near_[merged - 1].second, near_[k].second);
    } else {
      near_[merged++] = near_[k];
    }
  }
  near_.resize(merged);
  std::sort(crossings_.begin(), crossings_.end());
  beyond_.assign(crossings_.size() + 1, 0);
  for (std::size_t c = crossings_.size(); c-- > 0;) beyond_[c] = beyond_[c + 1] + crossings_[c].second;
}

int ColumnCrossings::decide(float gx, float gy) const {
  if (!usable_) return -1;
  const double px = gx, py = gy;
  const double t = px * dx_ + py * dy_;
  const double s = px * dy_ - py * dx_;
  if (!(std::fabs(s) <= max_offset) || !(std::fabs(t) <= max_coordinate)) return -1;
  // The first interval starting beyond t; the one before it may hold t.
  auto it = std::upper_bound(near_.begin(), near_.end(), t,
                             [](double value, const std::pair<double, double>& r) { return value < r.first; });
  if (it != near_.begin() && t <= std::prev(it)->second) return -1;
  const auto c = std::upper_bound(crossings_.begin(), crossings_.end(), t,
                                  [](double value, const std::pair<double, int>& r) { return value < r.first; });
  return beyond_[static_cast<std::size_t>(c - crossings_.begin())] != 0 ? 1 : 0;
}

}  // namespace tonguescan
