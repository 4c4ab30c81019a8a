#include "gridding/streamer_to_grid.hpp"

#include <cmath>
#include <cstddef>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include "geometry/geometry.hpp"

namespace tonguescan {

namespace {

// Storage offset of cell (i, j), both counted from 1.
std::size_t cell(int i, int j, int nx) {
  return static_cast<std::size_t>(j - 1) * static_cast<std::size_t>(nx) + static_cast<std::size_t>(i - 1);
}

void check_grid(std::span<float> grid, int nx, int ny, const char* routine) {
  if (nx < 0 || ny < 0 || grid.size() < static_cast<std::size_t>(nx) * static_cast<std::size_t>(ny)) {
    throw std::invalid_argument(std::string(routine) + ": grid smaller than nx * ny or negative size");
  }
}

// Index (from 1) of the grid line nearest to offset q (in grid spacings from
// the origin), halves away from zero; false when it lies outside 1..count.
// The range test comes first so that lroundf never sees a value it cannot
// represent (a huge or non-finite quotient from a tiny or zero spacing).
bool nearest_line(float q, int count, int& index) {
  if (!(q > -1.0f && q < static_cast<float>(count))) return false;
  index = static_cast<int>(lroundf(q)) + 1;
  return index >= 1 && index <= count;
}

}  // namespace

void streamer_to_grid(std::span<float> grid, float lon0, float lat0, float dlon, float dlat, int nx, int ny,
                      const float* lon, float* lat, const float* x, const float* y, const int* label, int n,
                      BandRule rule) {
  check_grid(grid, nx, ny, "streamer_to_grid");
  const auto glon = [&](int i) { return static_cast<float>(i - 1) * dlon + lon0; };
  const auto glat = [&](int j) { return static_cast<float>(j - 1) * dlat + lat0; };

  for (int j = 1; j <= ny; ++j)
    for (int i = 1; i <= nx; ++i) grid[cell(i, j, nx)] = 0.0f;

  // A first latitude of exactly 0 counts as southern. With no point there is
  // nothing to mark, and mirroring a zero field changes nothing.
  const bool southern = n >= 1 && !(lat[1] > 0.0f);
  for (int k = 1; k <= n; ++k) lat[k] = fabsf(lat[k]);

  int highest = 0;
  bool any_labelled = false;
  for (int k = 1; k <= n; ++k) {
    if (label[k] != 0) any_labelled = true;
    if (label[k] > highest) highest = label[k];
  }

  // Latitude band of each column, slot 0 unused. A column that no contour
  // point comes near keeps lower 100 > upper -100 and is never tested.
  std::vector<float> lower(static_cast<std::size_t>(nx) + 1, 100.0f);
  std::vector<float> upper(static_cast<std::size_t>(nx) + 1, -100.0f);
  for (int i = 1; i <= nx; ++i) {
    const float lon_i = glon(i);
    bool holds_streamer_point = false;
    for (int k = 1; k <= n; ++k) {
      if (!(fabsf(lon[k] - lon_i) < dlon)) continue;
      if (lower[i] > lat[k]) lower[i] = lat[k];
      if (lat[k] > upper[i]) upper[i] = lat[k];
      if (label[k] != 0) holds_streamer_point = true;
    }
    // Opening after the min/max pass is the same as opening at each labelled
    // point in a second pass: nothing else moves the bounds afterwards.
    if (holds_streamer_point) {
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

  // Winding sum of each streamer polygon (its run closed by the base chord)
  // around every cell point in its column's band.
  if (any_labelled) {
    for (int i = 1; i <= nx; ++i) {
      const float lon_i = glon(i);
      for (int j = 1; j <= ny; ++j) {
        const float lat_j = glat(j);
        if (lower[i] > lat_j || lat_j > upper[i]) continue;
        float gx, gy;
        latlon_to_xy_point(lat_j, lon_i, gx, gy);
        const auto step_angle = [&](int from, int to) {
          float angle;
          getangle(x[from] - gx, y[from] - gy, x[to] - gx, y[to] - gy, angle);
          return angle;
        };
        bool in_run = false;
        int run_label = 0;
        int run_first = 0;
        float sum = 0.0f;
        float last = 0.0f;
        for (int k = 1; k <= n; ++k) {
          if (label[k] != 0) {
            // A run still open at point n can never close and marks nothing,
            // so its step beyond n is not needed (and not read).
            const float a = k < n ? step_angle(k, k + 1) : 0.0f;
            if (!in_run) {
              in_run = true;
              run_label = label[k];
              run_first = k;
              last = a;
              sum = last;
            } else {
              last = a;
              sum = last + sum;
            }
          } else if (in_run) {
            in_run = false;
            sum = sum - last;  // the run ended at k - 1: drop its step onto k
            last = step_angle(k - 1, run_first);
            sum = last + sum;
            if (fabsf(sum) > 180.0f) grid[cell(i, j, nx)] = static_cast<float>(run_label);
          }
        }
      }
    }
  }

  // Checked on the field as found, before any mirroring can drop rows.
  std::vector<char> found(static_cast<std::size_t>(highest) + 1, 0);
  for (int j = 1; j <= ny; ++j) {
    for (int i = 1; i <= nx; ++i) {
      const long number = lroundf(grid[cell(i, j, nx)]);
      if (number >= 1 && number <= highest) found[static_cast<std::size_t>(number)] = 1;
    }
  }
  for (int number = 1; number <= highest; ++number) {
    if (!found[static_cast<std::size_t>(number)])
      std::fputs(" Error in gridding... Missing streamer\n", stdout);
  }

  if (southern) {
    const std::vector<float> copy(grid.begin(),
                                  grid.begin() + static_cast<std::ptrdiff_t>(cell(1, ny + 1, nx)));
    for (int j = 1; j <= ny; ++j)
      for (int i = 1; i <= nx; ++i) grid[cell(i, j, nx)] = 0.0f;
    for (int j = 1; j <= ny; ++j) {
      int target;
      if (!nearest_line((-glat(j) - lat0) / dlat, ny, target)) continue;
      for (int i = 1; i <= nx; ++i) grid[cell(i, target, nx)] = copy[cell(i, j, nx)];
    }
  }
}

void contour_to_grid(std::span<float> grid, float lon0, float lat0, float dlon, float dlat, int nx, int ny,
                     const float* lon, const float* lat, int n) {
  check_grid(grid, nx, ny, "contour_to_grid");
  for (int j = 1; j <= ny; ++j)
    for (int i = 1; i <= nx; ++i) grid[cell(i, j, nx)] = 0.0f;
  for (int k = 1; k <= n; ++k) {
    int i, j;
    if (!nearest_line((lon[k] - lon0) / dlon, nx, i)) continue;
    if (!nearest_line((lat[k] - lat0) / dlat, ny, j)) continue;
    grid[cell(i, j, nx)] = 1.0f;
  }
}

}  // namespace tonguescan
