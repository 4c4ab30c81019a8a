#include "driver/flow.hpp"

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <span>
#include <string>

#include "driver/cell_list.hpp"
#include "driver/contour_input.hpp"
#include "driver/errors.hpp"
#include "driver/labels.hpp"
#include "driver/search.hpp"
#include "gridding/streamer_to_grid.hpp"
#include "gridding/writecdf2d.hpp"

namespace tonguescan {

namespace {

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

std::span<float> grid_of(const Variant& v, Run& run) {
  return std::span<float>(run.str2).first(static_cast<std::size_t>(v.nx) * static_cast<std::size_t>(v.ny));
}

void write_output(const Variant& v, Run& run, std::FILE* out, const std::string& out_name) {
  if (v.writes_data_file) {
    FixedText<200> var_name;
    var_name.assign("STREAMER");
    writecdf2d(run.params.output_name.view(), var_name.view(), grid_of(v, run), 0.0f, v.spacing_deg, v.spacing_deg,
               -180.0f, -90.0f, v.nx, v.ny, 1, 1);
    return;
  }
  const RecordStore& r = run.records;
  const CellListHeader h{r.c_year[1].view(), r.c_month[1].view(), r.c_day[1].view(), r.c_hour[1].view(),
                         run.params.hem_code.view(), run.params.level, r.c_thresh[1]};
  if (!write_cell_list(out, h, grid_of(v, run), v.nx, v.ny, v.spacing_deg) || std::fflush(out) != 0) {
    throw RunStop(exit_output, std::string(" ") + v.program + ": cannot write output file \"" + out_name +
                                   "\": " + std::strerror(errno));
  }
}

}  // namespace

double seconds_since(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void detect_and_grid(const Variant& v, Run& run) {
  search_streamers(v, run);
  const auto t0 = std::chrono::steady_clock::now();
  fold_labels(run);
  rotate_to_unlabelled(run);
  apply_coverage_rule(run);
  number_streamers(run);
  restore_southern_latitudes(run);
  ContourArrays& c = run.contour;
  streamer_to_grid(grid_of(v, run), -180.0f, -90.0f, v.spacing_deg, v.spacing_deg, v.nx, v.ny, c.s_lon.data(),
                   c.s_lat.data(), c.x.data(), c.y.data(), c.label.data(), run.m, v.band_rule, run.algorithm);
  run.times.grid_s = seconds_since(t0);
}

int run_program(const Variant& v, Run& run) {
  run.times = PhaseTimes{};
  try {
    auto t0 = std::chrono::steady_clock::now();
    read_run_parameters(v, run);
    std::printf("%s\n", echo_line(v, run).c_str());
    std::fflush(stdout);
    read_contour_records(v, run);
    check_and_normalise(run);
    for (float& cell : run.str2) cell = 0.0f;
    const std::string out_name(run.params.output_name.significant());
    std::unique_ptr<std::FILE, FileCloser> out(std::fopen(out_name.c_str(), "a"));
    if (!out) {
      throw RunStop(exit_output, std::string(" ") + v.program + ": cannot open output file \"" + out_name +
                                     "\" for appending: " + std::strerror(errno));
    }
    build_contour(run);
    run.times.input_s = seconds_since(t0);
    detect_and_grid(v, run);
    t0 = std::chrono::steady_clock::now();
    write_output(v, run, out.get(), out_name);
    if (std::fclose(out.release()) != 0) {
      throw RunStop(exit_output, std::string(" ") + v.program + ": cannot close output file \"" + out_name + "\"");
    }
    run.times.output_s = seconds_since(t0);
  } catch (const RunStop& stop) {
    std::printf("%s\n", stop.what());
    std::fflush(stdout);
    return stop.status();
  }
  std::fflush(stdout);
  return exit_ok;
}

}  // namespace tonguescan
