#include "geometry/contour_index.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include "geometry/coordinate_bound.hpp"
#include "geometry/winding.hpp"

namespace tonguescan {

namespace {

constexpr double clearance = 0.01;  // degrees of raster kept around the contour's box
// Standard forward error bound of a double orientation (b - a) x (c - a):
// (3 + 16 eps) eps times the sum of the magnitudes of its two products.
constexpr double eps = 0x1p-53;
constexpr double orientation_error = (3.0 + 16.0 * eps) * eps;

struct Crossing {
  int row;
  double x;
  int dir;
  bool operator<(const Crossing& o) const { return row != o.row ? row < o.row : x < o.x; }
};

// Orientation of c against the line a -> b: > 0 left; 0 when its sign is not
// certain in double.
double orientation(double ax, double ay, double bx, double by, double cx, double cy) {
  const double l = (bx - ax) * (cy - ay);
  const double r = (by - ay) * (cx - ax);
  const double det = l - r;
  if (std::fabs(det) <= orientation_error * (std::fabs(l) + std::fabs(r))) return 0.0;
  return det;
}

}  // namespace

int ContourIndex::cell_x(double x) const { return static_cast<int>(std::floor((x - x0_) / cell_)); }
int ContourIndex::cell_y(double y) const { return static_cast<int>(std::floor((y - y0_) / cell_)); }

int ContourIndex::vertices_in(int i_lo, int j_lo, int i_hi, int j_hi) const {
  i_lo = std::max(i_lo, 0);
  j_lo = std::max(j_lo, 0);
  i_hi = std::min(i_hi, nx_ - 1);
  j_hi = std::min(j_hi, ny_ - 1);
  if (i_lo > i_hi || j_lo > j_hi) return 0;
  const int w = nx_ + 1;
  return sum_[static_cast<std::size_t>((j_hi + 1) * w + i_hi + 1)] -
         sum_[static_cast<std::size_t>(j_lo * w + i_hi + 1)] - sum_[static_cast<std::size_t>((j_hi + 1) * w + i_lo)] +
         sum_[static_cast<std::size_t>(j_lo * w + i_lo)];
}

void ContourIndex::build(const float* xc, const float* yc, int n, float maxseg) {
  usable_ = false;
  if (n < 2 || xc[n] != xc[1] || yc[n] != yc[1] || !(maxseg >= 0.005f && maxseg < 3.9f)) return;
  if (!ordinary_coordinates(xc, yc, n)) return;
  double xmin = xc[1], xmax = xc[1], ymin = yc[1], ymax = yc[1];
  for (int k = 1; k <= n; ++k) {
    xmin = std::min(xmin, static_cast<double>(xc[k]));
    xmax = std::max(xmax, static_cast<double>(xc[k]));
    ymin = std::min(ymin, static_cast<double>(yc[k]));
    ymax = std::max(ymax, static_cast<double>(yc[k]));
  }
  n_ = n;
  xc_ = xc;
  yc_ = yc;
  maxseg_ = maxseg;
  // Step 3: sqrt(through_point_sin2) = 1.05e-5 with 5 % for the float
  // vectors against the exact ones; the second term is the length below
  // which a vector is too short (min_length2 = 1e-12).
  near_reach_ = maxseg_ * 1.1e-5 + 1e-6;
  const double extent = std::max(xmax - xmin, ymax - ymin) + 8.0 * (maxseg_ + clearance) + 1.0;
  // The raster costs its number of cells to build: a small contour gets a
  // coarse one, which still answers for points far from it.
  const int side = std::clamp(static_cast<int>(8.0 * std::sqrt(static_cast<double>(n))), 256, max_cells);
  cell_ = std::max(0.1, extent / (side - 8));
  const int margin = static_cast<int>(std::ceil((maxseg_ + clearance) / cell_)) + 2;
  x0_ = xmin - margin * cell_;
  y0_ = ymin - margin * cell_;
  nx_ = std::min(max_cells, static_cast<int>(std::ceil((xmax - xmin) / cell_)) + 2 * margin + 1);
  ny_ = std::min(max_cells, static_cast<int>(std::ceil((ymax - ymin) / cell_)) + 2 * margin + 1);

  // Vertex counts (a vertex beyond the raster counts in its border cell,
  // nearer than it is: the step bound only grows), then their running sums.
  const int w = nx_ + 1;
  std::fill(sum_.begin(), sum_.begin() + static_cast<std::ptrdiff_t>(w * (ny_ + 1)), 0);
  for (int k = 1; k <= n; ++k) {
    const int i = std::clamp(cell_x(xc[k]), 0, nx_ - 1), j = std::clamp(cell_y(yc[k]), 0, ny_ - 1);
    ++sum_[static_cast<std::size_t>((j + 1) * w + i + 1)];
  }
  for (int j = 1; j <= ny_; ++j) {
    for (int i = 1; i <= nx_; ++i) {
      sum_[static_cast<std::size_t>(j * w + i)] += sum_[static_cast<std::size_t>((j - 1) * w + i)] +
                                                   sum_[static_cast<std::size_t>(j * w + i - 1)] -
                                                   sum_[static_cast<std::size_t>((j - 1) * w + i - 1)];
    }
  }

  // Step 7: winding numbers at cell centres. Along each row, the signed
  // crossings to the right of a centre (upward +1, downward -1), as a
  // winding count around that centre sees them.
  std::vector<Crossing> crossings;
  for (int k = 1; k < n; ++k) {
    const double ya = yc[k], yb = yc[k + 1];
    const int j_lo = std::max(0, static_cast<int>(std::floor((std::min(ya, yb) - y0_) / cell_ - 0.5)));
    const int j_hi = std::min(ny_ - 1, static_cast<int>(std::ceil((std::max(ya, yb) - y0_) / cell_ - 0.5)));
    for (int j = j_lo; j <= j_hi; ++j) {
      const double y = y0_ + (j + 0.5) * cell_;
      if ((ya <= y) == (yb <= y)) continue;
      const double xa = xc[k], xb = xc[k + 1];
      const double x = xa + (y - ya) * (xb - xa) / (yb - ya);
      crossings.push_back({j, x, ya <= y ? 1 : -1});
    }
    if (crossings.size() > 4000000) return;
  }
  std::sort(crossings.begin(), crossings.end());
  std::size_t c = crossings.size();
  for (int j = ny_ - 1; j >= 0; --j) {
    int count = 0;
    for (int i = nx_ - 1; i >= 0; --i) {
      const double x = x0_ + (i + 0.5) * cell_;
      while (c > 0 && crossings[c - 1].row == j && crossings[c - 1].x > x) count += crossings[--c].dir;
      winding_[static_cast<std::size_t>(j * nx_ + i)] = static_cast<std::int16_t>(std::clamp(count, -30000, 30000));
    }
    while (c > 0 && crossings[c - 1].row == j) --c;
  }
  // Step 6: the segments that can meet the line y = py of any point in a
  // row, widened by 1e-9 for the double rounding of cell_y.
  std::fill(row_segments_.begin(), row_segments_.begin() + ny_ + 1, 0);
  for (int k = 1; k < n; ++k) {
    const double ya = yc[k], yb = yc[k + 1];
    const int j_lo = std::clamp(cell_y(std::min(ya, yb) - 1e-9), 0, ny_);
    const int j_hi = std::clamp(cell_y(std::max(ya, yb) + 1e-9), -1, ny_ - 1);
    if (j_lo > j_hi) continue;
    ++row_segments_[static_cast<std::size_t>(j_lo)];
    --row_segments_[static_cast<std::size_t>(j_hi + 1)];
  }
  for (int j = 1; j < ny_; ++j)
    row_segments_[static_cast<std::size_t>(j)] += row_segments_[static_cast<std::size_t>(j - 1)];
  // Steps 5 and 6 depend on the cell alone: flag decides them on a cell's
  // first query.
  std::fill(provable_.begin(), provable_.begin() + static_cast<std::ptrdiff_t>(nx_ * ny_), unknown);
  usable_ = list_segments(xc, yc, n);
}

bool ContourIndex::provable(int i, int j) const {
  std::uint8_t& known = provable_[static_cast<std::size_t>(j * nx_ + i)];
  if (known == unknown) {
    const double partial_bound = 360.0 * (row_segments_[static_cast<std::size_t>(j)] + 2);
    const double per_step = small_step_error_deg + std::ldexp(1.0, std::ilogb(partial_bound) - 24);
    known = max_steps_from(i, j) * per_step < max_total_error_deg ? yes : no;
  }
  return known == yes;
}

// The cells that each segment comes within near_reach of, row by row: in a
// row the segment's part between the row's edges (widened by the reach)
// spans an interval of x, widened once more. Each bound is widened by 1e-9
// as well, far above the double rounding of the clipping (1e-13 here).
bool ContourIndex::list_segments(const float* xc, const float* yc, int n) {
  const double reach = near_reach_ + 1e-9;
  const std::size_t cells = static_cast<std::size_t>(nx_) * static_cast<std::size_t>(ny_);
  std::fill(first_.begin(), first_.begin() + static_cast<std::ptrdiff_t>(cells + 1), 0);
  for (int pass = 0; pass < 2; ++pass) {
    for (int k = 1; k < n; ++k) {
      const double xa = xc[k], ya = yc[k], xb = xc[k + 1], yb = yc[k + 1];
      const int j_lo = std::max(0, cell_y(std::min(ya, yb) - reach));
      const int j_hi = std::min(ny_ - 1, cell_y(std::max(ya, yb) + reach));
      for (int j = j_lo; j <= j_hi; ++j) {
        const double lo = y0_ + j * cell_ - reach, hi = y0_ + (j + 1) * cell_ + reach;
        double t0 = 0.0, t1 = 1.0;
        if (yb != ya) {
          t0 = (lo - ya) / (yb - ya);
          t1 = (hi - ya) / (yb - ya);
          if (t0 > t1) std::swap(t0, t1);
          t0 = std::max(t0, 0.0);
          t1 = std::min(t1, 1.0);
        }
        const double xs = xa + t0 * (xb - xa), xe = xa + t1 * (xb - xa);
        const int i_lo = std::max(0, cell_x(std::min(xs, xe) - reach));
        const int i_hi = std::min(nx_ - 1, cell_x(std::max(xs, xe) + reach));
        for (int i = i_lo; i <= i_hi; ++i) {
          const std::size_t cell =
              static_cast<std::size_t>(j) * static_cast<std::size_t>(nx_) + static_cast<std::size_t>(i);
          if (pass == 0) {
            ++first_[cell + 1];
          } else {
            segment_[static_cast<std::size_t>(first_[cell]++)] = k;
          }
        }
      }
    }
    if (pass == 0) {
      for (std::size_t q = 1; q <= cells; ++q) {
        first_[q] += first_[q - 1];
        if (first_[q] > max_listed) return false;
      }
    }
  }
  // The filling pass moved each start to the next cell's start.
  for (std::size_t q = cells; q > 0; --q) first_[q] = first_[q - 1];
  first_[0] = 0;
  return true;
}

int ContourIndex::max_steps_from(int i, int j) const {
  // Upper bound of the sum of 1 / stride over all walk points.
  double phi = 0.0;
  int inner = 0;
  double weight = 1.0;
  double two_k = 1.0;  // 2^k, exact
  for (int k = 0;; ++k, two_k *= 2.0) {
    const double reach = 2.0 + maxseg_ * two_k;
    const int r = static_cast<int>(std::ceil(reach / cell_)) + 1;
    const int within = vertices_in(i - r, j - r, i + r, j + r);
    phi += (within - inner) * weight;
    inner = within;
    // Points beyond this reach stride at least 2^k - 0.6 (rounded down).
    weight = 1.0 / std::max(1.0, std::floor(two_k - 0.6));
    if (within >= n_ || r > nx_ + ny_) break;
  }
  phi += (n_ - inner) * weight;
  // Each step but the last uses up at least 1/2 of phi (a stride may exceed
  // the bound by one more where floats round the other way).
  return static_cast<int>(std::min(std::floor(2.0 * phi) + 2.0, 1e9));
}

int ContourIndex::flag(float px, float py) const {
  if (!usable_ || !is_ordinary(px) || !is_ordinary(py)) return -1;
  const int i = cell_x(px), j = cell_y(py);
  if (i < 0 || j < 0 || i >= nx_ || j >= ny_) return -1;

  if (!provable(i, j)) return -1;  // steps 5 and 6

  // Steps 3 and 7 over the segments listed for the cell.
  const double cx = x0_ + (i + 0.5) * cell_, cy = y0_ + (j + 0.5) * cell_;
  const double qx = px, qy = py;
  const bool moves = std::fabs(cx - qx) + std::fabs(cy - qy) > 0.0;
  int w = winding_[static_cast<std::size_t>(j * nx_ + i)];
  const std::size_t cell = static_cast<std::size_t>(j) * static_cast<std::size_t>(nx_) + static_cast<std::size_t>(i);
  for (std::int32_t q = first_[cell]; q < first_[cell + 1]; ++q) {
    const int k = segment_[static_cast<std::size_t>(q)];
    const float ax = xc_[k], ay = yc_[k], bx = xc_[k + 1], by = yc_[k + 1];
    if (!step_is_clear(ax - px, ay - py, bx - px, by - py)) return -1;
    if (ax == bx && ay == by) continue;  // a repeated point: no turn, no crossing
    const double at_p = orientation(ax, ay, bx, by, qx, qy);
    const double at_c = orientation(ax, ay, bx, by, cx, cy);
    if (at_p == 0.0 || at_c == 0.0) return -1;  // on or too near the segment's line
    // The centre's count saw this segment on the right side of c: its
    // crossing abscissa, as the build computed it, is not within 1e-9 of c
    // (its double rounding stays below 1e-12 for ordinary coordinates).
    if ((static_cast<double>(ay) <= cy) != (static_cast<double>(by) <= cy)) {
      const double xa = ax, ya = ay, xb = bx, yb = by;
      const double x = xa + (cy - ya) * (xb - xa) / (yb - ya);
      if (std::fabs(x - cx) < 1e-9) return -1;
    }
    if ((at_p > 0.0) == (at_c > 0.0) || !moves) continue;
    const double a_side = orientation(cx, cy, qx, qy, ax, ay);
    const double b_side = orientation(cx, cy, qx, qy, bx, by);
    if (a_side == 0.0 || b_side == 0.0) return -1;
    if ((a_side > 0.0) != (b_side > 0.0)) w += at_p > 0.0 ? 1 : -1;
  }
  return w != 0 ? 1 : 0;
}

}  // namespace tonguescan
