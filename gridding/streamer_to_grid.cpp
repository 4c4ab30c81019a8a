#include "gridding/streamer_to_grid.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include "geometry/angle_fast.hpp"
#include "geometry/geometry.hpp"
#include "geometry/winding.hpp"
#include "gridding/column_bands.hpp"
#include "gridding/column_crossings.hpp"
#include "gridding/exact_cells.hpp"
#include "gridding/winding_wide.hpp"

namespace tonguescan {

namespace {

std::atomic<VectorWidth>& width_in_use() {
  static std::atomic<VectorWidth> width{widest_vector_width() == VectorWidth::eight && !winding_walk8_built()
                                            ? VectorWidth::four
                                            : widest_vector_width()};
  return width;
}

constexpr const char* missing_streamer_line = " Error in gridding... Missing streamer\n";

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

// The grid and the latitude band of each column, as the cell tests see them.
struct CellGrid {
  std::span<float> grid;
  float lon0, lat0, dlon, dlat;
  int nx, ny;
  const float* lower;  // band of column i at [i], slot 0 unused
  const float* upper;
  float glon(int i) const { return static_cast<float>(i - 1) * dlon + lon0; }
  float glat(int j) const { return static_cast<float>(j - 1) * dlat + lat0; }
  bool tested(int i, int j) const { return !(lower[i] > glat(j) || glat(j) > upper[i]); }
};

// The reference: every tested cell walks the whole contour and sums the
// float angles of each run's polygon.
void mark_cells_plain(const CellGrid& g, const float* x, const float* y, const int* label, int n) {
  const int nx = g.nx;
  std::span<float> grid = g.grid;
  for (int i = 1; i <= nx; ++i) {
    const float lon_i = g.glon(i);
    for (int j = 1; j <= g.ny; ++j) {
      const float lat_j = g.glat(j);
      if (!g.tested(i, j)) continue;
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

// One streamer polygon: points first..last of a run that closes at last + 1.
struct StreamerRun {
  int first, last, label;
  float min_x, max_x, min_y, max_y;
};

// The widest group of cells that share one walk.
constexpr int max_lanes = 8;

// The plain walk's decision for one run and up to `width` cell points: the
// same float sums (run_sums), the points sharing each instruction.
void runs_mark_plain(const StreamerRun& r, int lanes, const float* gx, const float* gy, const float* x, const float* y,
                     bool* marks, VectorWidth width) {
  float sums[max_lanes];
  run_sums(x + r.first, y + r.first, r.last - r.first + 2, gx, gy, lanes, sums, width);
  for (int l = 0; l < lanes; ++l) marks[l] = fabsf(sums[l]) > 180.0f;
}

// The same decision by the winding number of the polygon, where the float
// error bound proves it (see geometry/winding.hpp). The plain sum adds the
// step from the run's last point to the next point and takes it off again:
// two more additions, whose value cancels. -1 where the bound proves
// nothing and the plain sum must decide.
// run_marks_proved in two parts: the bounding box (this one: 0 or -1 as
// there, or `walk_needed` for a point inside the box) and the walk.
constexpr int walk_needed = 2;

int run_marks_by_box(const StreamerRun& r, float gx, float gy) {
  const int steps = r.last - r.first + 1;  // the closing chord included
  if (gx < r.min_x || gx > r.max_x || gy < r.min_y || gy > r.max_y) {
    // Outside the bounding box, hence outside the polygon's convex hull:
    // winding 0 and no vector vanishes. All vectors lie in one open
    // half-plane beyond one side of the box, say x > 0 (the cell lies to
    // the left of the box; the other sides alike). Two such vectors can
    // make an angle near 180 degrees only when they lie in opposite
    // quadrants of that half-plane, one with y > 0 and one with y < 0;
    // then the two terms ux vy and -uy vx of the sine have one sign, the
    // float sine has no cancellation and keeps the exact sign, so the wrong
    // sign that would cost 360 degrees cannot occur. Near 0 degrees a wrong
    // sign costs twice a small angle, inside the small-step error. Partial
    // sums stay within 180 degrees.
    if (steps * small_step_error_deg + (steps + 2) * std::ldexp(1.0, 9 - 24) < max_total_error_deg) return 0;
    // Too long for that: seen from outside its box nearly every step of
    // such a run turns by less than 0.003 rad, the worst class, and the walk
    // below would prove next to nothing. The plain sum decides.
    return -1;
  }
  return walk_needed;
}

// The found flags of the missing-streamer check, set from one nonzero cell
// value as the check's scan of the field takes it.
struct FoundFlags {
  std::vector<char>& found;
  int highest;
  void take(float value) const {
    const long number = lroundf(value);
    if (number >= 1 && number <= highest) found[static_cast<std::size_t>(number)] = 1;
  }
};

// found: the flags of the numbers in the finished field. The fast path
// writes each cell at most once (a marked cell leaves the open list), on a
// cell that was 0, and never writes 0 (labels of runs are not 0): its writes
// are the nonzero cells of the field, one for one, and taking each written
// value as the scan would gives the scan's flags without the scan.
void mark_cells_fast(const CellGrid& g, const float* x, const float* y, const int* label, int n, FoundFlags found) {
  std::vector<StreamerRun> runs;
  for (int k = 1; k <= n; ++k) {
    if (label[k] == 0 || (k > 1 && label[k - 1] != 0)) continue;
    int last = k;
    while (last < n && label[last + 1] != 0) ++last;
    if (last == n) break;  // never closes: marks nothing
    StreamerRun r{k, last, label[k], x[k], x[k], y[k], y[k]};
    for (int m = k; m <= last; ++m) {
      r.min_x = std::min(r.min_x, x[m]);
      r.max_x = std::max(r.max_x, x[m]);
      r.min_y = std::min(r.min_y, y[m]);
      r.max_y = std::max(r.max_y, y[m]);
    }
    runs.push_back(r);
  }
  // A cell inside a run's box is first put to the crossings of its column's
  // meridian by that run (gridding/column_crossings.cpp), built the first
  // time a cell of the column needs it; only the cells near the polygon go
  // on to the walk. On a fine grid whose bands reach the pole, most cells of
  // a box lie far from its polygon.
  std::vector<ColumnProofBound> bounds;
  for (const StreamerRun& r : runs) bounds.push_back(column_proof_bound(x, y, r.first, r.last));
  std::vector<ColumnCrossings> columns(runs.size());
  std::vector<int> built_for(runs.size(), 0);  // the column each one was built for, 0 for none
  // Cells go in groups of one column, as many as the vector lanes (four
  // for the scalar walk too, which takes them one by one); each cell takes
  // the last run in contour order that contains it, so a group goes
  // through the runs from the last one, and the cells that the bound leaves
  // open share one plain sum over the run.
  const VectorWidth width = gridding_vector_width();
  const std::size_t group = width == VectorWidth::eight ? 8 : 4;
  // Why the tested rows of a column are one run of rows, found by two
  // binary searches instead of a test of every row:
  // 1. With lat0 finite and dlat positive and finite, glat(j) =
  //    fl(fl((j - 1) dlat) + lat0) (j - 1 converts exactly below 2^24) is
  //    non-decreasing in j, since each rounding is monotone, and never NaN
  //    (an overflowing product is +inf, and +inf plus a finite lat0 is +inf).
  // 2. The bands are never NaN (column_bands starts them at 100 and -100
  //    and moves them only to values that compare below or above). So a row
  //    is tested exactly when lower <= glat(j) <= upper: the rows with
  //    glat(j) >= lower are a suffix, those with glat(j) <= upper a prefix,
  //    and the tested rows their common part, in increasing order as the
  //    scan finds them. Any other grid takes the scan.
  const bool ordered_rows = std::isfinite(g.lat0) && std::isfinite(g.dlat) && g.dlat > 0.0f && g.ny < (1 << 24);
  std::vector<float> glat(static_cast<std::size_t>(std::max(g.ny, 0)) + 1, 0.0f);  // slot 0 unused
  for (int j = 1; j <= g.ny; ++j) glat[static_cast<std::size_t>(j)] = g.glat(j);
  std::vector<int> rows;
  for (int i = 1; i <= g.nx; ++i) {
    const float lon_i = g.glon(i);
    rows.clear();
    if (ordered_rows) {
      // First row not below the band, first row above it (step 2 below).
      const auto begin = std::partition_point(glat.begin() + 1, glat.end(), [&](float v) { return v < g.lower[i]; });
      const auto end = std::partition_point(begin, glat.end(), [&](float v) { return !(v > g.upper[i]); });
      for (auto it = begin; it != end; ++it) rows.push_back(static_cast<int>(it - glat.begin()));
    } else {
      for (int j = 1; j <= g.ny; ++j) {
        if (g.tested(i, j)) rows.push_back(j);
      }
    }
    for (std::size_t q = 0; q < rows.size(); q += group) {
      int open[max_lanes], count = 0;
      float gx[max_lanes], gy[max_lanes];
      for (std::size_t k = q; k < rows.size() && k < q + group; ++k) {
        open[count] = rows[k];
        latlon_to_xy_point(g.glat(rows[k]), lon_i, gx[count], gy[count]);
        ++count;
      }
      for (auto r = runs.rbegin(); r != runs.rend() && count > 0; ++r) {
        int pending[max_lanes], lanes = 0;
        float px[max_lanes], py[max_lanes];
        bool marked[max_lanes] = {};
        int verdict[max_lanes], walking[max_lanes], walks = 0;
        float wx[max_lanes], wy[max_lanes];
        const std::size_t ri = static_cast<std::size_t>(runs.rend() - r) - 1;
        for (int l = 0; l < count; ++l) {
          verdict[l] = run_marks_by_box(*r, gx[l], gy[l]);
          if (verdict[l] == walk_needed && bounds[ri].usable) {
            if (built_for[ri] != i) {
              columns[ri].build(bounds[ri], x, y, r->first, r->last, lon_i);
              built_for[ri] = i;
            }
            const int decided = columns[ri].decide(gx[l], gy[l]);
            if (decided >= 0) verdict[l] = decided;
          }
          if (verdict[l] == walk_needed) {
            walking[walks] = l;
            wx[walks] = gx[l];
            wy[walks] = gy[l];
            ++walks;
          }
        }
        if (walks > 0) {
          int flags[max_lanes];
          if (width == VectorWidth::eight) {
            winding_walk8(x, y, r->first, r->last, wx, wy, walks, flags);
          } else {
            for (int w = 0; w < walks; ++w) flags[w] = winding_walk(x, y, r->first, r->last, wx[w], wy[w]);
          }
          for (int w = 0; w < walks; ++w) verdict[walking[w]] = flags[w];
        }
        for (int l = 0; l < count; ++l) {
          const int f = verdict[l];
          if (f == 1) marked[l] = true;
          if (f < 0) {
            pending[lanes] = l;
            px[lanes] = gx[l];
            py[lanes] = gy[l];
            ++lanes;
          }
        }
        if (lanes > 0) {
          bool marks[max_lanes];
          runs_mark_plain(*r, lanes, px, py, x, y, marks, width);
          for (int p = 0; p < lanes; ++p) marked[pending[p]] = marks[p];
        }
        int kept = 0;
        for (int l = 0; l < count; ++l) {
          if (marked[l]) {
            g.grid[cell(i, open[l], g.nx)] = static_cast<float>(r->label);
            found.take(static_cast<float>(r->label));
          } else {
            open[kept] = open[l];
            gx[kept] = gx[l];
            gy[kept] = gy[l];
            ++kept;
          }
        }
        count = kept;
      }
    }
  }
}

}  // namespace

void streamer_to_grid(std::span<float> grid, float lon0, float lat0, float dlon, float dlat, int nx, int ny,
                      const float* lon, float* lat, const float* x, const float* y, const int* label, int n,
                      BandRule rule, Algorithm algorithm, std::string* messages, PointTest point_test) {
  check_grid(grid, nx, ny, "streamer_to_grid");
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
  std::vector<float> lower(static_cast<std::size_t>(nx) + 1);
  std::vector<float> upper(static_cast<std::size_t>(nx) + 1);
  column_bands(lon, lat, label, n, lon0, dlon, nx, rule, algorithm, lower.data(), upper.data());

  // Checked on the field as found, before any mirroring can drop rows.
  std::vector<char> found(static_cast<std::size_t>(highest) + 1, 0);
  bool found_while_marking = false;
  if (any_labelled && point_test == PointTest::exact) {
    mark_cells_exact({grid.data(), lon0, lat0, dlon, dlat, nx, ny, lower.data(), upper.data()}, x, y, label, n);
  } else if (any_labelled) {
    const CellGrid g{grid, lon0, lat0, dlon, dlat, nx, ny, lower.data(), upper.data()};
    if (algorithm == Algorithm::fast) {
      mark_cells_fast(g, x, y, label, n, {found, highest});
      found_while_marking = true;
    } else {
      mark_cells_plain(g, x, y, label, n);
    }
  }
  if (!found_while_marking) {
    const FoundFlags flags{found, highest};
    for (int j = 1; j <= ny; ++j) {
      for (int i = 1; i <= nx; ++i) {
        // Most cells hold 0, which rounds to 0: no flag to set.
        if (grid[cell(i, j, nx)] != 0.0f) flags.take(grid[cell(i, j, nx)]);
      }
    }
  }
  for (int number = 1; number <= highest; ++number) {
    if (found[static_cast<std::size_t>(number)]) continue;
    if (messages != nullptr) {
      *messages += missing_streamer_line;
    } else {
      std::fputs(missing_streamer_line, stdout);
    }
  }

  if (southern) {
    // Kept per thread: a field's grid is megabytes, and fresh pages for it
    // on every call cost more than the copy.
    static thread_local std::vector<float> copy;
    copy.assign(grid.begin(), grid.begin() + static_cast<std::ptrdiff_t>(cell(1, ny + 1, nx)));
    for (int j = 1; j <= ny; ++j)
      for (int i = 1; i <= nx; ++i) grid[cell(i, j, nx)] = 0.0f;
    for (int j = 1; j <= ny; ++j) {
      int target;
      if (!nearest_line((-glat(j) - lat0) / dlat, ny, target)) continue;
      for (int i = 1; i <= nx; ++i) grid[cell(i, target, nx)] = copy[cell(i, j, nx)];
    }
  }
}

VectorWidth gridding_vector_width() { return width_in_use().load(std::memory_order_relaxed); }

bool set_gridding_vector_width(VectorWidth width) {
  if (static_cast<int>(width) > static_cast<int>(widest_vector_width())) return false;
  if (width == VectorWidth::eight && !winding_walk8_built()) return false;
  width_in_use().store(width, std::memory_order_relaxed);
  return true;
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
