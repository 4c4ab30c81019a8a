#include "geometry/free_cells.hpp"

#include <algorithm>
#include <cmath>

#include "geometry/coordinate_bound.hpp"

namespace tonguescan {

int FreeCells::cell_of(double v, double origin) const {
  const double q = std::floor((v - origin) / h_);
  if (!(q > 0.0)) return 0;
  if (q >= side_ - 1) return side_ - 1;
  return static_cast<int>(q);
}

void FreeCells::mark_edge(double xa, double ya, double xb, double yb) {
  const int j_lo = cell_of(std::min(ya, yb) - margin, y0_);
  const int j_hi = cell_of(std::max(ya, yb) + margin, y0_);
  for (int j = j_lo; j <= j_hi; ++j) {
    // Step 2: the part of the edge within margin of row j.
    const double lo = y0_ + j * h_ - margin, hi = y0_ + (j + 1) * h_ + margin;
    double t0 = 0.0, t1 = 1.0;
    if (yb != ya) {
      t0 = (lo - ya) / (yb - ya);
      t1 = (hi - ya) / (yb - ya);
      if (t0 > t1) std::swap(t0, t1);
      t0 = std::clamp(t0, 0.0, 1.0);
      t1 = std::clamp(t1, 0.0, 1.0);
    }
    const double xs = xa + t0 * (xb - xa), xe = xa + t1 * (xb - xa);
    const int i_lo = cell_of(std::min(xs, xe) - margin, x0_);
    const int i_hi = cell_of(std::max(xs, xe) + margin, x0_);
    std::uint64_t* row = &marked_[static_cast<std::size_t>(j) * words];
    for (int i = i_lo; i <= i_hi; ++i) row[i / 64] |= std::uint64_t{1} << (i % 64);
  }
}

void FreeCells::build(const float* x, const float* y, int first, int last) {
  usable_ = false;
  const int edges = last - first + 1;
  if (edges < 3 || edges > max_edges) return;
  double xmin = x[first], xmax = x[first], ymin = y[first], ymax = y[first];
  for (int v = first; v <= last; ++v) {
    if (!is_ordinary(x[v]) || !is_ordinary(y[v])) return;
    xmin = std::min(xmin, static_cast<double>(x[v]));
    xmax = std::max(xmax, static_cast<double>(x[v]));
    ymin = std::min(ymin, static_cast<double>(y[v]));
    ymax = std::max(ymax, static_cast<double>(y[v]));
  }
  const double extent = std::max(xmax - xmin, ymax - ymin);
  if (!(extent > 0.0)) return;
  // Cells that shrink as the steps do (an eighth as many cells along a side
  // as edges): the chord samples of a block of partners then fall into free
  // cells as often at 33000 points as at 15000. The marking costs about a
  // cell per step and the raster a bit per cell.
  side_ = std::clamp(edges / 8, 64, max_side);
  // Two free columns and rows on each side of the polygon's box.
  h_ = extent / (side_ - 5);
  x0_ = xmin - 2.0 * h_;
  y0_ = ymin - 2.0 * h_;
  std::fill(marked_.begin(), marked_.begin() + static_cast<std::ptrdiff_t>(side_) * words, 0);
  for (int v = first; v <= last; ++v) {
    const int next = v == last ? first : v + 1;
    mark_edge(x[v], y[v], x[next], y[next]);
  }
  usable_ = true;
}

bool FreeCells::free(int i_lo, int j_lo, int i_hi, int j_hi) const {
  if (!usable_ || i_lo > i_hi || j_lo > j_hi) return false;
  const int w_lo = i_lo / 64, w_hi = i_hi / 64;
  const std::uint64_t first_mask = ~std::uint64_t{0} << (i_lo % 64);
  const std::uint64_t last_mask = ~std::uint64_t{0} >> (63 - i_hi % 64);
  for (int j = j_lo; j <= j_hi; ++j) {
    const std::uint64_t* row = &marked_[static_cast<std::size_t>(j) * words];
    for (int w = w_lo; w <= w_hi; ++w) {
      std::uint64_t bits = row[w];
      if (w == w_lo) bits &= first_mask;
      if (w == w_hi) bits &= last_mask;
      if (bits != 0) return false;
    }
  }
  return true;
}

}  // namespace tonguescan
