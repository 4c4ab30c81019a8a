#include "geometry/exact_winding.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "geometry/inout.hpp"

namespace tonguescan {

namespace {

constexpr double unit_roundoff = 0x1p-53;
// Step 2's bound, (3 + 16u) u.
constexpr double orientation_error = (3.0 + 16.0 * unit_roundoff) * unit_roundoff;

inline bool finite(float v) { return std::isfinite(v); }
inline double wide(float v) { return static_cast<double>(v); }

// Knuth's two-sum: s + e = a + b exactly, s = fl(a + b).
inline void two_sum(double a, double b, double& s, double& e) {
  s = a + b;
  const double bv = s - a;
  const double av = s - bv;
  e = (a - av) + (b - bv);
}

// Which of the polygon's edges: vertex first + e to the next, the last one
// back to first.
inline int edge_end(int v, int first, int last) { return v == last ? first : v + 1; }

// Steps 4 to 6 for one edge; adds its crossing to w, sets on when p lies on it.
inline void count_edge(float ax, float ay, float bx, float by, float px, float py, int& w, bool& on) {
  const bool a_below = ay <= py, b_below = by <= py;
  const bool meets_line = !(ay > py && by > py) && !(ay < py && by < py);
  if (!meets_line) return;
  if (ax > px && bx > px) {
    if (a_below != b_below) w += a_below ? 1 : -1;
    return;
  }
  if (ax < px && bx < px) return;
  const int s = orientation_sign(ax, ay, bx, by, px, py);
  if (s == 0) {
    // On the line through a and b, and within the box of x (it straddles
    // px) and of y (it meets p's line): on the edge.
    on = true;
    return;
  }
  if (a_below && !b_below && s > 0) ++w;
  if (!a_below && b_below && s < 0) --w;
}

}  // namespace

bool parse_point_test(const char* text, PointTest& out) {
  if (std::strcmp(text, "legacy") == 0) {
    out = PointTest::legacy;
    return true;
  }
  if (std::strcmp(text, "exact") == 0) {
    out = PointTest::exact;
    return true;
  }
  return false;
}

const char* point_test_name(PointTest t) { return t == PointTest::exact ? "exact" : "legacy"; }

int orientation_sign_filtered(float ax, float ay, float bx, float by, float px, float py) {
  const double l = (wide(bx) - wide(ax)) * (wide(py) - wide(ay));
  const double r = (wide(by) - wide(ay)) * (wide(px) - wide(ax));
  const double det = l - r;
  const double bound = orientation_error * (std::fabs(l) + std::fabs(r));
  if (det > bound) return 1;
  if (-det > bound) return -1;
  return 2;
}

int orientation_sign_expansion(float ax, float ay, float bx, float by, float px, float py) {
  // Step 1: the six exact products.
  const double term[6] = {wide(bx) * wide(py),    -(wide(by) * wide(px)), wide(by) * wide(ax),
                          -(wide(bx) * wide(ay)), wide(ay) * wide(px),    -(wide(ax) * wide(py))};
  // Step 3: grow a nonoverlapping expansion, smallest component first.
  double e[6];
  int count = 0;
  for (double t : term) {
    double q = t;
    for (int k = 0; k < count; ++k) {
      double s, err;
      two_sum(q, e[k], s, err);
      e[k] = err;
      q = s;
    }
    e[count++] = q;
  }
  for (int k = count - 1; k >= 0; --k) {
    if (e[k] > 0.0) return 1;
    if (e[k] < 0.0) return -1;
  }
  return 0;
}

int orientation_sign(float ax, float ay, float bx, float by, float px, float py) {
  const int s = orientation_sign_filtered(ax, ay, bx, by, px, py);
  return s != 2 ? s : orientation_sign_expansion(ax, ay, bx, by, px, py);
}

Winding polygon_winding(const float* x, const float* y, int first, int last, float px, float py) {
  Winding result;
  if (!finite(px) || !finite(py)) {
    result.decided = false;
    return result;
  }
  for (int v = first; v <= last; ++v) {
    const int next = edge_end(v, first, last);
    if (!finite(x[v]) || !finite(y[v])) {
      result.decided = false;
      return result;
    }
    count_edge(x[v], y[v], x[next], y[next], px, py, result.number, result.on_polygon);
  }
  return result;
}

int BandIndex::band_of(double y) const {
  const double q = std::floor((y - y0_) * scale_);
  if (!(q > 0.0)) return 0;
  if (q >= bands_ - 1) return bands_ - 1;
  return static_cast<int>(q);
}

void BandIndex::build(const float* x, const float* y, int first, int last) {
  usable_ = false;
  first_ = first;
  last_ = last;
  const int edges = last - first + 1;
  if (edges < 1 || edges > max_edges) return;
  float lo = y[first], hi = y[first];
  for (int v = first; v <= last; ++v) {
    if (!finite(x[v]) || !finite(y[v])) return;
    lo = std::min(lo, y[v]);
    hi = std::max(hi, y[v]);
  }
  ymin_ = lo;
  ymax_ = hi;
  y0_ = lo;
  // Step 4: as many bands as edges, fewer when the lists would overflow.
  for (bands_ = edges;; bands_ = std::max(1, bands_ / 2)) {
    const double extent = wide(hi) - wide(lo);
    scale_ = extent > 0.0 ? bands_ / extent : 0.0;
    if (fill(y)) break;
    if (bands_ == 1) return;  // cannot happen: one band lists each edge once
  }
  usable_ = true;
}

bool BandIndex::fill(const float* y) {
  const auto b = static_cast<std::size_t>(bands_);
  std::fill(start_.begin(), start_.begin() + static_cast<std::ptrdiff_t>(b + 1), 0);
  // Counting pass, then running sums, then the listing pass.
  std::int64_t total = 0;
  for (int v = first_; v <= last_; ++v) {
    const int next = edge_end(v, first_, last_);
    const int lo = band_of(std::min(y[v], y[next])), hi = band_of(std::max(y[v], y[next]));
    total += hi - lo + 1;
    if (total > max_entries) return false;
    for (int k = lo; k <= hi; ++k) ++start_[static_cast<std::size_t>(k) + 1];
  }
  for (std::size_t k = 1; k <= b; ++k) start_[k] += start_[k - 1];
  for (int v = first_; v <= last_; ++v) {
    const int next = edge_end(v, first_, last_);
    const int lo = band_of(std::min(y[v], y[next])), hi = band_of(std::max(y[v], y[next]));
    for (int k = lo; k <= hi; ++k) edge_[static_cast<std::size_t>(start_[static_cast<std::size_t>(k)]++)] = v;
  }
  // The listing pass moved each start to the next band's start.
  for (std::size_t k = b; k > 0; --k) start_[k] = start_[k - 1];
  start_[0] = 0;
  return true;
}

Winding BandIndex::winding(const float* x, const float* y, float px, float py) const {
  if (!usable_) return polygon_winding(x, y, first_, last_, px, py);
  Winding result;
  if (!finite(px) || !finite(py)) {
    result.decided = false;
    return result;
  }
  if (py < ymin_ || py > ymax_) return result;  // no edge meets p's line
  const auto b = static_cast<std::size_t>(band_of(py));
  for (std::int32_t q = start_[b]; q < start_[b + 1]; ++q) {
    const int v = edge_[static_cast<std::size_t>(q)];
    const int next = edge_end(v, first_, last_);
    count_edge(x[v], y[v], x[next], y[next], px, py, result.number, result.on_polygon);
  }
  return result;
}

void check_point_inout_exact(int& flag, float px, float py, const float* xc, const float* yc, int n, float maxseg,
                             const BandIndex* index) {
  if (n >= 2 && xc[n] == xc[1] && yc[n] == yc[1]) {
    const Winding w = index != nullptr ? index->winding(xc, yc, px, py) : polygon_winding(xc, yc, 1, n, px, py);
    if (w.decided && !w.on_polygon) {
      flag = w.number != 0 ? 1 : 0;
      return;
    }
  }
  check_point_inout_fast(flag, px, py, xc, yc, n, maxseg);
}

}  // namespace tonguescan
