// Detection benchmarks on the realistic contours: plain (reference) and fast
// path of both programs, with the time of each phase as counters.
//
//   tonguescan_bench [--data DIR] [google benchmark flags]
//
// DIR holds one directory per case with fort.10 and its contour file
// (default: the development machines' shared data).

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "driver/cell_list.hpp"
#include "driver/contour_input.hpp"
#include "driver/flow.hpp"
#include "driver/run.hpp"
#include "gridding/writecdf2d.hpp"

namespace fs = std::filesystem;
using namespace tonguescan;

namespace {

// Reads and prepares a case once; every iteration starts from a copy.
std::unique_ptr<Run> load_case(const fs::path& dir, const Variant& v, double& input_s) {
  auto run = std::make_unique<Run>();
  const fs::path here = fs::current_path();
  fs::current_path(dir);
  const auto t0 = std::chrono::steady_clock::now();
  read_run_parameters(v, *run);
  read_contour_records(v, *run);
  check_and_normalise(*run);
  build_contour(*run);
  input_s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  fs::current_path(here);
  return run;
}

double write_output(const Variant& v, Run& run, const fs::path& scratch) {
  const auto t0 = std::chrono::steady_clock::now();
  std::span<const float> grid(run.str2.data(), static_cast<std::size_t>(v.nx * v.ny));
  if (v.writes_data_file) {
    FixedText<200> name, var;
    name.assign((scratch / "bench.nc").string());
    var.assign("STREAMER");
    writecdf2d(name.view(), var.view(), grid, 0.0f, v.spacing_deg, v.spacing_deg, -180.0f, -90.0f, v.nx, v.ny, 1, 1);
  } else {
    std::FILE* out = std::fopen((scratch / "cells.txt").c_str(), "w");
    const CellListHeader h{"2021", "01", "16", "00", "nh", 320, 2.0f};
    write_cell_list(out, h, grid, v.nx, v.ny, v.spacing_deg);
    std::fclose(out);
  }
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// The grid and labels of the last plain run of each case, so that the fast
// run can be checked against it.
struct Result {
  std::vector<float> grid;
  std::vector<int> labels;
};
std::map<std::string, Result>& plain_results() {
  static std::map<std::string, Result> results;
  return results;
}

void bm_detect(benchmark::State& state, fs::path dir, const Variant* v, Algorithm algorithm, fs::path scratch) {
  double input_s = 0.0;
  std::unique_ptr<Run> prepared;
  try {
    prepared = load_case(dir, *v, input_s);
  } catch (const std::exception& e) {
    state.SkipWithError(e.what());
    return;
  }
  prepared->algorithm = algorithm;
  auto work = std::make_unique<Run>();
  PhaseTimes sum{};
  for (auto _ : state) {
    state.PauseTiming();
    *work = *prepared;
    state.ResumeTiming();
    detect_and_grid(*v, *work);
    sum.search_s += work->times.search_s;
    sum.refine_s += work->times.refine_s;
    sum.grid_s += work->times.grid_s;
    benchmark::DoNotOptimize(work->str2.data());
  }
  const double output_s = write_output(*v, *work, scratch);
  Result result{std::vector<float>(work->str2.begin(), work->str2.begin() + v->nx * v->ny),
                std::vector<int>(work->contour.label.begin() + 1, work->contour.label.begin() + 1 + work->m)};
  const std::string key = std::string(v->program) + dir.string();
  state.counters["same_as_plain"] = -1;  // every row needs the column
  if (algorithm == Algorithm::reference) {
    plain_results()[key] = std::move(result);
  } else if (auto it = plain_results().find(key); it != plain_results().end()) {
    const bool same = std::memcmp(it->second.grid.data(), result.grid.data(), result.grid.size() * sizeof(float)) == 0 &&
                      it->second.labels == result.labels;
    state.counters["same_as_plain"] = same ? 1 : 0;
    if (!same) state.SkipWithError("fast path differs from the plain algorithm");
  }
  const auto avg = benchmark::Counter::kAvgIterations;
  state.counters["points"] = prepared->n;
  state.counters["search_s"] = benchmark::Counter(sum.search_s, avg);
  state.counters["refine_s"] = benchmark::Counter(sum.refine_s, avg);
  state.counters["grid_s"] = benchmark::Counter(sum.grid_s, avg);
  state.counters["input_s"] = input_s;
  state.counters["output_s"] = output_s;
}

}  // namespace

int main(int argc, char** argv) {
  fs::path data = TONGUESCAN_SHARED_DATA;
  std::vector<char*> args;
  for (int k = 0; k < argc; ++k) {
    if (std::strcmp(argv[k], "--data") == 0 && k + 1 < argc) {
      data = argv[++k];
    } else {
      args.push_back(argv[k]);
    }
  }
  int n_args = static_cast<int>(args.size());
  benchmark::Initialize(&n_args, args.data());
  std::error_code ec;
  if (!fs::is_directory(data, ec)) {
    std::fprintf(stderr, "no contour data in %s (use --data DIR)\n", data.c_str());
    return 0;
  }
  char tmpl[] = "/tmp/tonguescan-bench-XXXXXX";
  const fs::path scratch = mkdtemp(tmpl);
  std::vector<fs::path> cases;
  for (const auto& entry : fs::directory_iterator(data)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind("bench_", 0) == 0) cases.push_back(entry.path());
  }
  std::sort(cases.begin(), cases.end());
  for (const fs::path& dir : cases) {
    const std::string name = dir.filename().string();
    const bool inside = name.size() > 3 && name.compare(name.size() - 3, 3, "_in") == 0;
    const Variant* v = inside ? &inside_variant : &outside_variant;
    for (Algorithm a : {Algorithm::reference, Algorithm::fast}) {
      const std::string label =
          std::string(v->program) + "/" + name + "/" + (a == Algorithm::fast ? "fast" : "plain");
      benchmark::RegisterBenchmark(label.c_str(), bm_detect, dir, v, a, scratch)
          ->Iterations(1)
          ->Unit(benchmark::kSecond)
          ->UseRealTime();
    }
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  fs::remove_all(scratch, ec);
  return 0;
}
