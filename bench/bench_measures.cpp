// Cost of the streamer measures next to the run they describe, on the
// benchmark contours: one row per case and program, with the time of the
// whole run as the program makes it (run_s), the time of the measures and
// their CSV text (measures_s) and its share of the run (measures_share =
// measures_s / run_s; the target is at most 0.05).
//
//   tonguescan_bench_measures [--data DIR] [google benchmark flags]

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench_options.hpp"
#include "driver/flow.hpp"
#include "driver/run.hpp"
#include "measures/csv_table.hpp"
#include "measures/measure_run.hpp"

namespace fs = std::filesystem;
using namespace tonguescan;

namespace {

constexpr int measure_repeats = 10;

double seconds(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// The case is copied to a scratch directory and run there as the program
// runs it (input, detection, gridding, output file), then measured.
void bm_measures(benchmark::State& state, fs::path dir, const Variant* v, fs::path scratch) {
  const fs::path work_dir = scratch / dir.filename();
  std::error_code ec;
  fs::remove_all(work_dir, ec);
  fs::copy(dir, work_dir, fs::copy_options::recursive, ec);
  for (const auto& e : fs::directory_iterator(work_dir, ec))
    fs::permissions(e.path(), fs::perms::owner_write, fs::perm_options::add, ec);
  if (ec) {
    state.SkipWithError(("cannot copy " + dir.string()).c_str());
    return;
  }
  auto run = std::make_unique<Run>();
  double run_s = 0.0, measures_s = 0.0, first_s = 0.0;
  std::size_t streamers = 0, text_bytes = 0;
  const fs::path here = fs::current_path();
  for (auto _ : state) {
    fs::current_path(work_dir);
    auto t0 = std::chrono::steady_clock::now();
    const int status = run_program(*v, *run);
    run_s += seconds(t0);
    fs::current_path(here);
    if (status != 0) {
      state.SkipWithError("the run failed");
      return;
    }
    // The first call of a process also binds GeographicLib's symbols and
    // touches its pages; the rest is what every further run of a batch pays.
    MeasuredRun measured;
    std::string rows;
    for (int repeat = 0; repeat <= measure_repeats; ++repeat) {
      t0 = std::chrono::steady_clock::now();
      measured = measure_run(*v, *run);
      rows = csv_rows(measured.identity, measured.streamers);
      const double s = seconds(t0);
      if (repeat == 0) {
        first_s += s;
      } else {
        measures_s += s / measure_repeats;
      }
    }
    streamers = measured.streamers.size();
    text_bytes = rows.size();
    benchmark::DoNotOptimize(rows.data());
  }
  const auto avg = benchmark::Counter::kAvgIterations;
  state.counters["points"] = run->n;
  state.counters["streamers"] = static_cast<double>(streamers);
  state.counters["csv_bytes"] = static_cast<double>(text_bytes);
  state.counters["run_s"] = benchmark::Counter(run_s, avg);
  state.counters["measures_s"] = benchmark::Counter(measures_s, avg);
  state.counters["first_measures_s"] = benchmark::Counter(first_s, avg);
  state.counters["measures_share"] = measures_s / run_s;
}

}  // namespace

int main(int argc, char** argv) {
  std::string data_dir = TONGUESCAN_SHARED_DATA;
  std::vector<char*> args = tonguescan::bench::take_options(argc, argv, {{"--data", &data_dir}});
  const fs::path data = data_dir;
  int n_args = static_cast<int>(args.size());
  benchmark::Initialize(&n_args, args.data());
  std::error_code ec;
  if (!fs::is_directory(data, ec)) {
    std::fprintf(stderr, "no contour data in %s (use --data DIR)\n", data.c_str());
    return 0;
  }
  std::vector<fs::path> cases;
  for (const auto& entry : fs::directory_iterator(data)) {
    if (entry.path().filename().string().rfind("bench_", 0) == 0) cases.push_back(entry.path());
  }
  std::sort(cases.begin(), cases.end());
  char tmpl[] = "/tmp/tonguescan-bench-measures-XXXXXX";
  const fs::path scratch = mkdtemp(tmpl);
  for (const fs::path& dir : cases) {
    const std::string name = dir.filename().string();
    const Variant* v = name.ends_with("_in") ? &inside_variant : &outside_variant;
    const std::string label = std::string(v->program) + "/" + name + "/measures";
    benchmark::RegisterBenchmark(label.c_str(), bm_measures, dir, v, scratch)
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  fs::remove_all(scratch, ec);
  return 0;
}
