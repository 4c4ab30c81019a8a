#include "geometry/contour_index.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include "geometry/winding.hpp"

namespace tonguescan {

namespace {

constexpr double clearance = 0.01;  // degrees kept between a segment and a usable cell
constexpr int max_steps = 2000;

struct Crossing {
  int row;
  double x;
  int dir;
  bool operator<(const Crossing& o) const { return row != o.row ? row < o.row : x < o.x; }
};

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
  return sum_[static_cast<std::size_t>((j_hi + 1) * w + i_hi + 1)] - sum_[static_cast<std::size_t>(j_lo * w + i_hi + 1)] -
         sum_[static_cast<std::size_t>((j_hi + 1) * w + i_lo)] + sum_[static_cast<std::size_t>(j_lo * w + i_lo)];
}

void ContourIndex::build(const float* xc, const float* yc, int n, float maxseg) {
  usable_ = false;
  if (n < 2 || xc[n] != xc[1] || yc[n] != yc[1] || !(maxseg >= 0.005f && maxseg < 3.9f)) return;
  double xmin = xc[1], xmax = xc[1], ymin = yc[1], ymax = yc[1];
  for (int k = 1; k <= n; ++k) {
    if (!std::isfinite(xc[k]) || !std::isfinite(yc[k])) return;
    xmin = std::min(xmin, static_cast<double>(xc[k]));
    xmax = std::max(xmax, static_cast<double>(xc[k]));
    ymin = std::min(ymin, static_cast<double>(yc[k]));
    ymax = std::max(ymax, static_cast<double>(yc[k]));
  }
  n_ = n;
  maxseg_ = maxseg;
  const double extent = std::max(xmax - xmin, ymax - ymin) + 8.0 * (maxseg_ + clearance) + 1.0;
  // The raster costs its number of cells to build: a small contour gets a
  // coarse one, which still answers for points far from it.
  const int side = std::clamp(static_cast<int>(8.0 * std::sqrt(static_cast<double>(n))), 256, max_cells);
  cell_ = std::max(0.1, extent / (side - 8));
  // A vertex within maxseg + clearance of a cell lies in the block this
  // many cells around it; the clearance absorbs the rounding of cell indices.
  expand_ = static_cast<int>(std::ceil((maxseg_ + clearance) / cell_));
  const int margin = expand_ + 2;
  x0_ = xmin - margin * cell_;
  y0_ = ymin - margin * cell_;
  nx_ = std::min(max_cells, static_cast<int>(std::ceil((xmax - xmin) / cell_)) + 2 * margin + 1);
  ny_ = std::min(max_cells, static_cast<int>(std::ceil((ymax - ymin) / cell_)) + 2 * margin + 1);

  // Vertex counts, then their running sums.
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

  // Winding numbers at cell centres: along each row, the signed crossings
  // to the right of a centre (upward +1, downward -1), as a winding count
  // around that centre sees them.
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
  usable_ = true;
}

int ContourIndex::flag(float px, float py) const {
  if (!usable_) return -1;
  const int i = cell_x(px), j = cell_y(py);
  if (i < 0 || j < 0 || i >= nx_ || j >= ny_) return -1;
  // No vertex within maxseg + clearance of the cell: no segment touches it.
  if (vertices_in(i - expand_, j - expand_, i + expand_, j + expand_) != 0) return -1;

  // Upper bound of the sum of 1 / stride over all walk points.
  double phi = 0.0;
  int inner = 0;
  double weight = 1.0;
  for (int k = 0;; ++k) {
    const double reach = 2.0 + std::ldexp(maxseg_, k);
    const int r = static_cast<int>(std::ceil(reach / cell_)) + 1;
    const int within = vertices_in(i - r, j - r, i + r, j + r);
    phi += (within - inner) * weight;
    inner = within;
    // Points beyond this reach stride at least 2^k - 0.6 (rounded down).
    weight = 1.0 / std::max(1.0, std::floor(std::ldexp(1.0, k) - 0.6));
    if (within >= n_ || r > nx_ + ny_) break;
  }
  phi += (n_ - inner) * weight;
  // Each step but the last uses up at least 1/2 of phi (a stride may exceed
  // the bound by one more where floats round the other way).
  const double steps = std::floor(2.0 * phi) + 2.0;
  if (steps > max_steps) return -1;
  const double total = steps * small_step_error_deg + steps * std::ldexp(1.0, std::ilogb(180.0 * (steps + 1.0)) - 24);
  if (!(total < max_total_error_deg)) return -1;
  return winding_[static_cast<std::size_t>(j * nx_ + i)] != 0 ? 1 : 0;
}

}  // namespace tonguescan
