#pragma once
// Hand-built contours whose streamers are known, and a way to run the
// detection on them in-process.

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>
#include <vector>

#include "driver/contour_input.hpp"
#include "driver/flow.hpp"
#include "driver/run.hpp"

namespace tonguescan::testing {

using LonLat = std::pair<float, float>;

// Densifies the path through the corners (lon, lat in degrees) so that no
// step is longer than step_deg in longitude or latitude. The last corner is
// the last point; the program closes the contour by stepping from it
// straight back to the first (across the date line where they lie so).
inline std::vector<LonLat> densify(const std::vector<LonLat>& corners, float step_deg) {
  std::vector<LonLat> pts;
  for (std::size_t k = 0; k + 1 < corners.size(); ++k) {
    const LonLat a = corners[k];
    const LonLat b = corners[k + 1];
    const float span = std::max(std::abs(b.first - a.first), std::abs(b.second - a.second));
    const int steps = std::max(1, static_cast<int>(std::ceil(span / step_deg)));
    for (int s = 0; s < steps; ++s) {
      const float t = static_cast<float>(s) / static_cast<float>(steps);
      pts.emplace_back(a.first + t * (b.first - a.first), a.second + t * (b.second - a.second));
    }
  }
  pts.push_back(corners.back());
  return pts;
}

// A latitude circle at lat_deg from -180 eastward with one rectangular tongue
// between lon_w and lon_e reaching to tip_lat_deg.
inline std::vector<LonLat> circle_with_tongue(float lat_deg, float lon_w, float lon_e, float tip_lat_deg,
                                              float step_deg = 0.5f) {
  return densify({{-180.0f, lat_deg},
                  {lon_w, lat_deg},
                  {lon_w, tip_lat_deg},
                  {lon_e, tip_lat_deg},
                  {lon_e, lat_deg},
                  {179.5f, lat_deg}},
                 step_deg);
}

inline std::unique_ptr<Run> make_run() { return std::make_unique<Run>(); }

// Loads points as the selected records and builds the contour.
inline void load_points(Run& run, const std::vector<LonLat>& pts) {
  run.n = static_cast<int>(pts.size());
  for (int k = 1; k <= run.n; ++k) {
    run.records.c_lon[k] = pts[k - 1].first;
    run.records.c_lat[k] = pts[k - 1].second;
  }
  check_and_normalise(run);
  build_contour(run);
}

// A run whose first copy (m = 5) is a square of side 40 around the pole, and
// whose later entries are placed by each test: artificial, so that every
// distance and angle the search compares is chosen exactly.
inline std::unique_ptr<Run> square_run() {
  auto run = make_run();
  run->m = 5;
  run->maxseg = 40.0f;
  const float xs[] = {0, -20, 20, 20, -20, -20};
  const float ys[] = {0, -20, -20, 20, 20, -20};
  for (int k = 1; k <= 5; ++k) {
    run->contour.x[k] = xs[k];
    run->contour.y[k] = ys[k];
  }
  return run;
}

}  // namespace tonguescan::testing
