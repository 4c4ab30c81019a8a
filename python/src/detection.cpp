#include "python/src/detection.hpp"

#include <algorithm>
#include <cmath>
#include <memory>

#include "driver/contour_input.hpp"
#include "driver/errors.hpp"
#include "driver/flow.hpp"
#include "driver/run.hpp"
#include "driver/variant.hpp"
#ifdef TONGUESCAN_WITH_MEASURES
#include "measures/measure_run.hpp"
#endif

namespace tonguescan::python {

namespace {

const Variant& variant_of(Sense sense) { return sense == Sense::in ? inside_variant : outside_variant; }

// A run is tens of megabytes; each thread keeps one for all its calls, as a
// program keeps one for its life.
Run& thread_run() {
  thread_local std::unique_ptr<Run> run;
  if (!run) run = std::make_unique<Run>();
  return *run;
}

// Position in the rotated closed contour (1..m) of entry k (1..m) of the
// contour before rotation, when entry f was the first unlabelled one.
int rotated_position(int k, int f, int m) { return k >= f ? k - f + 1 : m - f + 1 + k; }

}  // namespace

GridShape grid_shape(Sense sense) {
  const Variant& v = variant_of(sense);
  return GridShape{v.nx, v.ny, -180.0f, -90.0f, v.spacing_deg};
}

void detect_points(Sense sense, const float* lon, const float* lat, int n, bool reference, DetectionOutput& out,
                   PointTest point_test) {
  const Variant& v = variant_of(sense);
  Run& run = thread_run();
  run.times = PhaseTimes{};
  run.algorithm = reference ? Algorithm::reference : Algorithm::fast;
  run.point_test = point_test;
  RecordStore& r = run.records;
  for (int k = 1; k <= n; ++k) {
    r.c_lon[k] = lon[k - 1];
    r.c_lat[k] = lat[k - 1];
  }
  // With no point the hemisphere is read from the empty slot 1, as in the programs.
  if (n == 0) r.c_lat[1] = 0.0f;
  run.n = n;
  try {
    check_and_normalise(run);
  } catch (const RunStop& stop) {
    out.error = std::string("lat: ") + (stop.what() + 1);  // the program's line without its leading blank
    return;
  }
  std::fill(run.str2.begin(), run.str2.end(), 0.0f);
  build_contour(run);
  // The gridding's lines (a streamer that marked no cell) belong to this
  // call's result: on the process's standard output they would reach no
  // caller, and interleave between threads.
  std::string lines;
  detect_and_grid(v, run, run.algorithm, &lines);
  for (std::size_t a = 0, b; (b = lines.find('\n', a)) != std::string::npos; a = b + 1) {
    std::string line = lines.substr(a, b - a);
    while (!line.empty() && line.front() == ' ') line.erase(0, 1);
    out.messages.push_back(line);
  }

  const ContourArrays& c = run.contour;
  const int m = run.m;
  // 1. The detection leaves the folded labels (0 or 1) of the unrotated
  //    contour in the middle copy m+1..2m; the rotation started at its first
  //    unlabelled entry f (f = 0: none, nothing rotated and, all being
  //    labelled, the 80 % rule cleared every label).
  int f = 0;
  for (int k = 1; k <= m && f == 0; ++k) {
    if (c.label[m + k] == 0) f = k;
  }
  // 2. Input point k is entry k of the closed contour; point 1 is also entry
  //    m, which lies next to it after the rotation: a label on either is
  //    point 1's. Longitudes are not touched after the rotation, so each
  //    mapped entry must carry its point's longitude; anything else would be
  //    a change of the detection's layout, reported rather than mislabelled.
  auto position = [&](int k) { return f == 0 ? k : rotated_position(k, f, m); };
  for (int k = 1; k <= m; ++k) {
    if (c.s_lon[position(k)] != c.s_lon[m + k]) {
      out.error = "internal error: the detected contour does not map back to the input points";
      return;
    }
  }
  for (int k = 1; k <= n; ++k) out.labels[k - 1] = c.label[position(k)];
  if (n >= 1 && out.labels[0] == 0) out.labels[0] = c.label[position(m)];

  const std::size_t cells = static_cast<std::size_t>(v.nx) * static_cast<std::size_t>(v.ny);
  std::copy_n(run.str2.begin(), cells, out.grid);
  out.contour_lon.assign(c.s_lon.begin() + 1, c.s_lon.begin() + 1 + m);
  // The gridding hands southern latitudes back as absolute values; the
  // contour it received had them negative.
  out.contour_lat.assign(c.s_lat.begin() + 1, c.s_lat.begin() + 1 + m);
  if (run.southern) {
    for (float& y : out.contour_lat) y = -fabsf(y);
  }
  out.contour_label.assign(c.label.begin() + 1, c.label.begin() + 1 + m);
#ifdef TONGUESCAN_WITH_MEASURES
  out.streamers = measure_run(v, run).streamers;
#endif
}

}  // namespace tonguescan::python
