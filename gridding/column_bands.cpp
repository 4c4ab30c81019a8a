#include "gridding/column_bands.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

namespace tonguescan {

namespace {

// Why a point need only be compared with the columns within 1.5 spacings
// of it, where the bound below holds. Write u = 2^-24 (the float unit
// roundoff) and M = |lon0| + nx dlon + max |lon(k)| over the finite lon(k).
// 1. The test is fabsf(lon(k) - glon(i)) < dlon in float, with glon(i) =
//    fl(fl((i - 1) dlon) + lon0). Each of the three operations has an exact
//    result of magnitude at most 2M and rounds by at most u times it: the
//    float difference lies within 4.1 u M of the exact t - (i - 1) dlon,
//    t = lon(k) - lon0 (the product within u M, the sum within u M, the
//    difference within 2 u M (1 + u)).
// 2. With M <= 2^19 dlon (`max_span`), 4.1 u M < 0.13 dlon: a column that
//    passes the float test has |t / dlon - (i - 1)| < 1.13.
// 3. q = t / dlon in double is within 2^-52 |q| <= 2^-32 of the exact
//    quotient (|q| <= 2^20), so every such column lies within 1.5 of q
//    (`reach`, with 0.37 to spare), and the candidates q - 1.5 .. q + 1.5
//    rounded outwards hold them all. Each candidate still takes the float
//    test itself, so the bits are those of the plain comparison.
// 4. dlon >= 2^-100 keeps every absolute rounding error of a subnormal
//    result (at most 2^-150) far below 0.13 dlon.
// 5. A non-finite lon(k) passes no column's test (NaN compares false, an
//    infinite difference is not below dlon), so it is skipped.
// 6. The minimum, the maximum and the labelled flag of a column do not
//    depend on the order in which its points come (latitudes are absolute,
//    so no -0 meets a +0, and a NaN latitude never moves a bound), so
//    visiting points column by column or column for point gives the same.
constexpr double max_span = 524288.0;  // 2^19
constexpr double reach = 1.5;
constexpr float min_spacing = 0x1p-100f;

struct Raw {
  float* lower;
  float* upper;
  unsigned char* labelled;
  void take(int i, float lat, int label) {
    if (lower[i] > lat) lower[i] = lat;
    if (lat > upper[i]) upper[i] = lat;
    if (label != 0) labelled[i] = 1;
  }
};

}  // namespace

bool column_bands_skip_far_columns(const float* lon, int n, float lon0, float dlon, int nx) {
  if (!(dlon >= min_spacing) || !std::isfinite(dlon) || !std::isfinite(lon0)) return false;
  double span = std::fabs(static_cast<double>(lon0)) + static_cast<double>(nx) * static_cast<double>(dlon);
  double widest = 0.0;
  for (int k = 1; k <= n; ++k)
    if (std::isfinite(lon[k])) widest = std::max(widest, std::fabs(static_cast<double>(lon[k])));
  span += widest;
  return span <= max_span * static_cast<double>(dlon);
}

void column_bands(const float* lon, const float* lat, const int* label, int n, float lon0, float dlon, int nx,
                  BandRule rule, Algorithm algorithm, float* lower, float* upper) {
  const auto glon = [&](int i) { return static_cast<float>(i - 1) * dlon + lon0; };
  std::vector<unsigned char> labelled_store(static_cast<std::size_t>(nx) + 1, 0);
  unsigned char* labelled = labelled_store.data();
  for (int i = 1; i <= nx; ++i) {
    lower[i] = 100.0f;
    upper[i] = -100.0f;
  }
  Raw raw{lower, upper, labelled};
  if (algorithm == Algorithm::fast && column_bands_skip_far_columns(lon, n, lon0, dlon, nx)) {
    for (int k = 1; k <= n; ++k) {
      if (!std::isfinite(lon[k])) continue;
      const double q = (static_cast<double>(lon[k]) - static_cast<double>(lon0)) / static_cast<double>(dlon);
      // Columns i = 1 + (q - reach rounded down) .. 1 + (q + reach rounded up).
      const int first = std::max(1, static_cast<int>(std::floor(q - reach)) + 1);
      const int last = std::min(nx, static_cast<int>(std::ceil(q + reach)) + 1);
      for (int i = first; i <= last; ++i)
        if (fabsf(lon[k] - glon(i)) < dlon) raw.take(i, lat[k], label[k]);
    }
  } else {
    for (int i = 1; i <= nx; ++i) {
      const float lon_i = glon(i);
      for (int k = 1; k <= n; ++k)
        if (fabsf(lon[k] - lon_i) < dlon) raw.take(i, lat[k], label[k]);
    }
  }
  for (int i = 1; i <= nx; ++i) {
    // Opening after the min/max pass is the same as opening at each labelled
    // point in a second pass: nothing else moves the bounds afterwards.
    if (labelled[i]) {
      if (rule == BandRule::open_north) {
        upper[i] = 100.0f;
      } else {
        lower[i] = -100.0f;
      }
    }
    if (fabsf(lower[i] - upper[i]) < 0.01f) {
      lower[i] = lower[i] - 2.0f;
      upper[i] = upper[i] + 2.0f;
    }
  }
}

}  // namespace tonguescan
