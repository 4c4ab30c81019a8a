#include "driver/point_test_warning.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace tonguescan {

std::string slow_point_test_warning(const Run& run) {
  if (run.point_test != PointTest::legacy || run.m < 3) return {};
  // The steps as build_contour takes them for maxseg, from the middle copy
  // of the tripled contour: the labelling rotates the first one.
  const ContourArrays& c = run.contour;
  const int m = run.m;
  std::vector<float> steps;
  steps.reserve(static_cast<std::size_t>(m - 1));
  for (int k = m + 1; k < 2 * m; ++k) {
    const float dx = c.x[k + 1] - c.x[k];
    const float dy = c.y[k + 1] - c.y[k];
    steps.push_back(sqrtf(dx * dx + dy * dy));
  }
  const auto middle = steps.begin() + static_cast<std::ptrdiff_t>(steps.size() / 2);
  std::nth_element(steps.begin(), middle, steps.end());
  const float median = *middle;
  const float longest = *std::max_element(steps.begin(), steps.end());
  if (!(longest > slow_step_ratio * median)) return {};
  char text[160];
  std::snprintf(text, sizeof text,
                "the longest step, %.3g, makes the point test slow; --point-test exact gives the same results on all "
                "tested contours in seconds",
                static_cast<double>(longest));
  return text;
}

}  // namespace tonguescan
