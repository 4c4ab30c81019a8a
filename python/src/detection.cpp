#include "python/src/detection.hpp"

#include <algorithm>
#include <cmath>
#include <memory>

#include "driver/contour_input.hpp"
#include "driver/detected_contour.hpp"
#include "driver/errors.hpp"
#include "driver/flow.hpp"
#include "driver/run.hpp"
#include "driver/variant.hpp"
#include "measures/measure_run.hpp"

namespace tonguescan::python {

namespace {

// A run is tens of megabytes; each thread keeps one for all its calls, as a
// program keeps one for its life.
Run& thread_run() {
  thread_local std::unique_ptr<Run> run;
  if (!run) run = std::make_unique<Run>();
  return *run;
}

}  // namespace

GridShape grid_shape(Sense sense) {
  const Variant& v = variant_of(sense);
  return GridShape{v.nx, v.ny, -180.0f, -90.0f, v.spacing_deg};
}

ContourFilePoints contour_file_points(Sense sense, const std::string& path, const std::optional<std::string>& hem,
                                      std::optional<int> level) {
  const Variant& v = variant_of(sense);
  Run& run = thread_run();
  ContourFilePoints out;
  FixedText<2> code;
  if (hem) code.assign(*hem);
  const std::int32_t wanted = level.value_or(0);
  try {
    read_contour_records_of(v, path, run, hem ? &code : nullptr, level ? &wanted : nullptr);
  } catch (const RunStop& stop) {
    out.error = stop.what();
    while (!out.error.empty() && out.error.front() == ' ') out.error.erase(0, 1);
    return out;
  }
  const RecordStore& r = run.records;
  for (int k = 1; k <= run.n; ++k) {
    out.lon.push_back(r.c_lon[k]);
    out.lat.push_back(r.c_lat[k]);
  }
  if (run.n > 0) {
    out.lon.push_back(out.lon.front());
    out.lat.push_back(out.lat.front());
  }
  return out;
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

  const DetectedContour found(v, run);
  if (!found.point_labels(std::span<std::int32_t>(out.labels, static_cast<std::size_t>(n)))) {
    out.error = "internal error: the detected contour does not map back to the input points";
    return;
  }
  const std::span<const float> grid = found.grid();
  std::copy(grid.begin(), grid.end(), out.grid);
  const int m = found.entries();
  out.contour_lon.assign(found.lon_from_1() + 1, found.lon_from_1() + 1 + m);
  out.contour_lat.assign(found.lat_from_1() + 1, found.lat_from_1() + 1 + m);
  out.contour_label.assign(found.labels_from_1() + 1, found.labels_from_1() + 1 + m);
  out.streamers = measure_run(v, run).streamers;
}

}  // namespace tonguescan::python
