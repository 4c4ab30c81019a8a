#include "driver/detected_contour.hpp"

#include <algorithm>
#include <cmath>

namespace tonguescan {

namespace {

// Position in the rotated closed contour (1..m) of entry k (1..m) of the
// contour before rotation, when entry f was the first unlabelled one.
int rotated_position(int k, int f, int m) { return k >= f ? k - f + 1 : m - f + 1 + k; }

}  // namespace

int streamer_count(const Run& run) {
  int highest = 0;
  for (int k = 1; k <= run.m; ++k) highest = std::max(highest, run.contour.label[static_cast<std::size_t>(k)]);
  return highest;
}

DetectedContour::DetectedContour(const Variant& v, const Run& run)
    : v_(v), run_(run), lat_(static_cast<std::size_t>(std::max(run.m, 0)) + 1, 0.0f), streamers_(streamer_count(run)) {
  // The gridding leaves the latitudes absolute; signed again from the
  // contour's hemisphere they are the values it received, before the
  // gridding and after.
  for (int k = 1; k <= run.m; ++k) {
    const float y = run.contour.s_lat[static_cast<std::size_t>(k)];
    lat_[static_cast<std::size_t>(k)] = run.southern ? -fabsf(y) : y;
  }
}

std::span<const float> DetectedContour::grid() const {
  return std::span<const float>(run_.str2.data(), static_cast<std::size_t>(v_.nx) * static_cast<std::size_t>(v_.ny));
}

bool DetectedContour::point_labels(std::span<std::int32_t> labels) const {
  const ContourArrays& c = run_.contour;
  const int m = run_.m, n = static_cast<int>(labels.size());
  // 1. The detection leaves the folded labels (0 or 1) of the unrotated
  //    contour in the middle copy m+1..2m; the rotation started at its first
  //    unlabelled entry f (f = 0: none, nothing rotated and, all being
  //    labelled, the 80 % rule cleared every label).
  int f = 0;
  for (int k = 1; k <= m && f == 0; ++k) {
    if (c.label[static_cast<std::size_t>(m + k)] == 0) f = k;
  }
  // 2. Input point k is entry k of the closed contour; point 1 is also entry
  //    m, which lies next to it after the rotation: a label on either is
  //    point 1's. Longitudes are not touched after the rotation, so each
  //    mapped entry must carry its point's longitude.
  auto position = [&](int k) { return static_cast<std::size_t>(f == 0 ? k : rotated_position(k, f, m)); };
  for (int k = 1; k <= m; ++k) {
    if (c.s_lon[position(k)] != c.s_lon[static_cast<std::size_t>(m + k)]) return false;
  }
  for (int k = 1; k <= n; ++k) labels[static_cast<std::size_t>(k - 1)] = c.label[position(k)];
  if (n >= 1 && labels[0] == 0) labels[0] = c.label[position(m)];
  return true;
}

}  // namespace tonguescan
