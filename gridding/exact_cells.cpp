#include "gridding/exact_cells.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <memory>

#include "geometry/angle_fast.hpp"
#include "geometry/exact_winding.hpp"
#include "geometry/geometry.hpp"

namespace tonguescan {

void mark_cells_exact(const TestedCells& cells, const float* x, const float* y, const int* label, int n) {
  // One index, rebuilt for each run; allocated once per call, its lists
  // left unset until a build writes them.
  const auto bands = std::make_unique_for_overwrite<BandIndex>();
  // A cell in several polygons keeps the last run's number: the runs go in
  // contour order and each overwrites.
  for (int k = 1; k <= n; ++k) {
    if (label[k] == 0 || (k > 1 && label[k - 1] != 0)) continue;
    int last = k;
    while (last < n && label[last + 1] != 0) ++last;
    if (last == n) break;  // never closes: marks nothing
    float min_x = x[k], max_x = x[k], min_y = y[k], max_y = y[k];
    bool finite = true;
    for (int q = k; q <= last; ++q) {
      finite = finite && std::isfinite(x[q]) && std::isfinite(y[q]);
      min_x = std::min(min_x, x[q]);
      max_x = std::max(max_x, x[q]);
      min_y = std::min(min_y, y[q]);
      max_y = std::max(max_y, y[q]);
    }
    bands->build(x, y, k, last);
    const float number = static_cast<float>(label[k]);
    for (int i = 1; i <= cells.nx; ++i) {
      const float lon_i = static_cast<float>(i - 1) * cells.dlon + cells.lon0;
      for (int j = 1; j <= cells.ny; ++j) {
        const float lat_j = static_cast<float>(j - 1) * cells.dlat + cells.lat0;
        if (cells.lower[i] > lat_j || lat_j > cells.upper[i]) continue;
        float gx, gy;
        latlon_to_xy_point(lat_j, lon_i, gx, gy);
        // Outside the run's box: outside the polygon, and on none of its edges.
        if (finite && (gx < min_x || gx > max_x || gy < min_y || gy > max_y)) continue;
        const Winding w = bands->winding(x, y, gx, gy);
        bool inside = w.number != 0;
        if (!w.decided || w.on_polygon) {
          // The legacy sum of this run, bit for bit (its step onto the
          // point after the run added and taken off again).
          float sum;
          run_sums(x + k, y + k, last - k + 2, &gx, &gy, 1, &sum);
          inside = fabsf(sum) > 180.0f;
        }
        if (inside) {
          cells.grid[static_cast<std::size_t>(j - 1) * static_cast<std::size_t>(cells.nx) +
                     static_cast<std::size_t>(i - 1)] = number;
        }
      }
    }
  }
}

}  // namespace tonguescan
