#include "driver/flow.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <span>
#include <string>

#include "datafile/process_end.hpp"
#include "driver/cell_list.hpp"
#include "driver/contour_input.hpp"
#include "driver/detected_contour.hpp"
#include "driver/detection.hpp"
#include "driver/errors.hpp"
#include "driver/labels.hpp"
#include "driver/search.hpp"
#include "gridding/streamer_to_grid.hpp"
#include "gridding/writecdf2d.hpp"

namespace tonguescan {

double seconds_since(std::chrono::steady_clock::time_point t0);

namespace {

std::span<float> grid_of(const Variant& v, Run& run) {
  return std::span<float>(run.str2).first(static_cast<std::size_t>(v.nx) * static_cast<std::size_t>(v.ny));
}

// The output file as the programs open it: for appending, created empty
// (mode 0666 less the umask) when absent, as fopen(name, "a") does.
int open_for_appending(const std::string& name) {
  int fd;
  do {
    fd = ::open(name.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

[[noreturn]] void stop_output(const Variant& v, const std::string& what, int err) {
  std::string line = std::string(" ") + v.program + ": " + what;
  if (err != 0) line += std::string(": ") + std::strerror(err);
  throw RunStop(exit_output, line);
}

std::string quoted(const std::string& s) { return "\"" + s + "\""; }

void reset(const Variant& v, RunOutcome& outcome) {
  outcome.variant = &v;
  outcome.status = exit_ok;
  outcome.messages.clear();
  outcome.failure_line.clear();
  outcome.output_name.clear();
  outcome.grid.clear();
  outcome.cell_lines.clear();
  outcome.streamers = 0;
  outcome.cells_marked = 0;
  outcome.cell_list_size = -1;
  outcome.created_output = false;
  outcome.reserved.release();
}

// Everything of phase A after run.params holds the four values.
void detect_after_parameters(const Variant& v, Run& run, RunOutcome& outcome, Algorithm algorithm) {
  auto t0 = std::chrono::steady_clock::now();
  outcome.messages += echo_line(v, run);
  outcome.messages += '\n';
  read_contour_records(v, run);
  check_and_normalise(run);
  for (float& cell : run.str2) cell = 0.0f;
  outcome.output_name = std::string(run.params.output_name.significant());
  // Opened here, before the search, so that an output that cannot be
  // written stops the run before any work; phase B opens it again.
  struct stat st {};
  outcome.created_output = ::stat(outcome.output_name.c_str(), &st) != 0;
  const int fd = open_for_appending(outcome.output_name);
  if (fd < 0) stop_output(v, "cannot open output file " + quoted(outcome.output_name) + " for appending", errno);
  ::close(fd);
  build_contour(run);
  run.times.input_s = seconds_since(t0);
  detect_and_grid(v, run, algorithm, &outcome.messages);

  summarise_detection(v, run, grid_of(v, run), outcome);
  // Last, after every step that can stop the run: a run that stops holds
  // nothing to remove. A reservation that fails leaves the write to make
  // the files itself and report what it finds.
  if (v.writes_data_file) outcome.reserved.reserve(outcome.output_name);
}

template <typename Body>
void guarded_phase_a(RunOutcome& outcome, Body&& body) {
  try {
    body();
  } catch (const RunStop& stop) {
    outcome.messages += stop.what();
    outcome.messages += '\n';
    outcome.failure_line = stop.what();
    outcome.status = stop.status();
  }
}

void append_cell_lines(const Variant& v, RunOutcome& outcome) {
  const std::string& name = outcome.output_name;
  const int fd = open_for_appending(name);
  if (fd < 0) stop_output(v, "cannot open output file " + quoted(name) + " for appending", errno);
  struct stat st {};
  const off_t before = ::fstat(fd, &st) == 0 ? st.st_size : -1;
  const std::string& lines = outcome.cell_lines;
  std::size_t done = 0;
  int err = 0;
  while (done < lines.size()) {
    const ssize_t k = ::write(fd, lines.data() + done, lines.size() - done);
    if (k < 0 && errno == EINTR) continue;
    if (k <= 0) {
      err = k < 0 ? errno : EIO;
      break;
    }
    done += static_cast<std::size_t>(k);
  }
  if (err != 0) {
    // No torn line: the list is cut back to what it held before this run,
    // so a later run neither glues onto a half line nor repeats these.
    if (before >= 0) {
      while (::ftruncate(fd, before) != 0 && errno == EINTR) {
      }
    }
    outcome.cell_list_size = before;
    ::close(fd);
    stop_output(v, "cannot write output file " + quoted(name), err);
  }
  outcome.cell_list_size = ::fstat(fd, &st) == 0 ? st.st_size : -1;
  if (::close(fd) != 0) stop_output(v, "cannot close output file " + quoted(name), 0);
}

void write_data_file(const Variant& v, RunOutcome& outcome) {
  FixedText<200> var_name;
  var_name.assign("STREAMER");
  FixedText<200> file_name;
  file_name.assign(outcome.output_name);
  try {
    // Also in the programs: the failure comes back here instead of ending
    // the process, so that the empty file this run's open created does not
    // stay behind under the output name. The status is the same.
    ScopedRunFailurePolicy policy;
    writecdf2d(file_name.view(), var_name.view(), outcome.grid, 0.0f, v.spacing_deg, v.spacing_deg, -180.0f, -90.0f,
               v.nx, v.ny, 1, 1, &outcome.reserved);
  } catch (const RunFailure& failure) {
    struct stat st {};
    if (outcome.created_output && ::stat(outcome.output_name.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
        st.st_size == 0) {
      ::unlink(outcome.output_name.c_str());
    }
    // The line is printed already.
    outcome.failure_line = failure.line();
    throw RunStop(failure.status(), "");
  }
}

}  // namespace

void summarise_detection(const Variant& v, const Run& run, std::span<const float> grid, RunOutcome& outcome) {
  outcome.streamers = streamer_count(run);
  for (float cell : grid) {
    if (lroundf(cell) != 0) ++outcome.cells_marked;
  }
  if (v.writes_data_file) {
    outcome.grid.assign(grid.begin(), grid.end());
  } else {
    const RecordStore& r = run.records;
    const CellListHeader h{r.c_year[1].view(),         r.c_month[1].view(), r.c_day[1].view(), r.c_hour[1].view(),
                           run.params.hem_code.view(), run.params.level,    r.c_thresh[1]};
    outcome.cell_lines = cell_list_lines(h, grid, v.nx, v.ny, v.spacing_deg);
  }
}

double seconds_since(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// Each shortcut of the fast path checks the coordinate bound it needs
// (geometry/coordinate_bound.hpp) and leaves only that part to the plain one.
void detect_and_grid(const Variant& v, Run& run, Algorithm algorithm, std::string* messages) {
  const Algorithm used = algorithm;
  search_streamers(v, run, used);
  const auto t0 = std::chrono::steady_clock::now();
  fold_labels(run);
  rotate_to_unlabelled(run);
  apply_coverage_rule(run);
  number_streamers(run);
  restore_southern_latitudes(run);
  ContourArrays& c = run.contour;
  streamer_to_grid(grid_of(v, run), -180.0f, -90.0f, v.spacing_deg, v.spacing_deg, v.nx, v.ny, c.s_lon.data(),
                   c.s_lat.data(), c.x.data(), c.y.data(), c.label.data(), run.m, v.band_rule, used, messages,
                   run.point_test);
  run.times.grid_s = seconds_since(t0);
}

void detect_and_grid(const Variant& v, Run& run) { detect_and_grid(v, run, run.algorithm); }

const Variant& variant_of(Sense sense) { return sense == Sense::in ? inside_variant : outside_variant; }

void detect_program_run(const Variant& v, Run& run, RunOutcome& outcome, Algorithm algorithm) {
  run.times = PhaseTimes{};
  reset(v, outcome);
  guarded_phase_a(outcome, [&] {
    read_run_parameters(v, run);
    detect_after_parameters(v, run, outcome, algorithm);
  });
}

void detect_run(const RunRequest& request, Run& run, RunOutcome& outcome, Algorithm algorithm) {
  const Variant& v = variant_of(request.sense);
  run.times = PhaseTimes{};
  reset(v, outcome);
  guarded_phase_a(outcome, [&] {
    RunParameters& p = run.params;
    p = RunParameters{};
    store_request_name(v, p.input_name, request.contour_file, "contour file name");
    store_request_name(v, p.output_name, request.output_file, "output file name");
    p.hem_code.assign(request.hem_code);
    p.level = request.level;
    // No fort.10 is read, so only the contour file is out of bounds.
    check_outputs_apart_from_inputs(v, p, "", false);
    detect_after_parameters(v, run, outcome, algorithm);
  });
}

int write_run_output(RunOutcome& outcome) {
  std::fwrite(outcome.messages.data(), 1, outcome.messages.size(), stdout);
  std::fflush(stdout);
  if (outcome.status != exit_ok || outcome.variant == nullptr) return outcome.status;
  const Variant& v = *outcome.variant;
  try {
    if (v.writes_data_file) {
      write_data_file(v, outcome);
    } else {
      append_cell_lines(v, outcome);
    }
  } catch (const RunStop& stop) {
    if (*stop.what() != '\0') {
      std::printf("%s\n", stop.what());
      outcome.failure_line = stop.what();
    }
    std::fflush(stdout);
    outcome.status = stop.status();
    return outcome.status;
  }
  std::fflush(stdout);
  return exit_ok;
}

int run_program(const Variant& v, Run& run) {
  RunOutcome outcome;
  detect_program_run(v, run, outcome, run.algorithm);
  const auto t0 = std::chrono::steady_clock::now();
  const int status = write_run_output(outcome);
  run.times.output_s = seconds_since(t0);
  return status;
}

}  // namespace tonguescan
