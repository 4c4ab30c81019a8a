// Extraction and climatology throughput.
//
//   extract/1440x721      polar contours of both hemispheres of one 0.25-degree field
//   climatology/jobs:N    runs per second of a climatology of a 1-degree field into a CF
//                         file, TONGUESCAN_BENCH_STEPS time steps (default 40) x 3 levels x
//                         2 hemispheres, N = 1, 2, 4, 8 workers
//
// The targets: extraction at most 50 ms; runs/s with 8 jobs at least 6x that
// of 1 job for 1000 steps (TONGUESCAN_BENCH_STEPS=1000), on a machine with 8
// cores to spare (the ratio falls with the load of other processes).
#include <benchmark/benchmark.h>
#include <netcdf.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "bench/synthetic_field.hpp"
#include "climatology/climatology.hpp"
#include "extraction/contour_records.hpp"
#include "extraction/marching_squares.hpp"

namespace {

using namespace tonguescan;

void extract_quarter_degree(benchmark::State& state) {
  extraction::LonLatGrid g = bench::global_grid(1440, 721);
  extraction::HorizontalField f;
  f.grid = &g;
  bench::breaking_waves(g, 0.0, f.values);
  std::size_t points = 0;
  for (auto _ : state) {
    points = 0;
    for (auto hem : {extraction::Hemisphere::north, extraction::Hemisphere::south}) {
      auto line = extraction::polar_contour(f, 0.0, hem);
      if (!line) state.SkipWithError("no contour");
      points += extraction::printed_contour(*line).size();
    }
  }
  state.counters["points"] = static_cast<double>(points);
}
BENCHMARK(extract_quarter_degree)->Name("extract/1440x721")->Unit(benchmark::kMillisecond);

std::size_t bench_steps() {
  const char* s = std::getenv("TONGUESCAN_BENCH_STEPS");
  return s ? std::strtoul(s, nullptr, 10) : 40;
}

// Removes the benchmark's scratch directory at exit.
struct ScratchDir {
  std::filesystem::path dir = std::filesystem::temp_directory_path() / ("tonguescan-bench-" + std::to_string(getpid()));
  ScratchDir() { std::filesystem::create_directories(dir); }
  ~ScratchDir() {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
};

// A 1-degree file of bench_steps() x 3 levels, written once.
const std::string& climatology_field() {
  static ScratchDir scratch;
  static std::string path = [] {
    const auto& dir = scratch.dir;
    std::string p = (dir / "pv.nc").string();
    extraction::LonLatGrid g = bench::global_grid(360, 181);
    int nc, dt, dk, dy, dx, vt, vk, vy, vx, vv;
    nc_create(p.c_str(), NC_CLOBBER | NC_NETCDF4, &nc);
    nc_def_dim(nc, "time", NC_UNLIMITED, &dt);
    nc_def_dim(nc, "level", 3, &dk);
    nc_def_dim(nc, "lat", g.ny(), &dy);
    nc_def_dim(nc, "lon", g.nx(), &dx);
    nc_def_var(nc, "time", NC_DOUBLE, 1, &dt, &vt);
    nc_put_att_text(nc, vt, "units", 30, "hours since 1979-01-01 00:00:00");
    nc_def_var(nc, "level", NC_DOUBLE, 1, &dk, &vk);
    nc_put_att_text(nc, vk, "axis", 1, "Z");
    nc_def_var(nc, "lat", NC_DOUBLE, 1, &dy, &vy);
    nc_put_att_text(nc, vy, "units", 13, "degrees_north");
    nc_def_var(nc, "lon", NC_DOUBLE, 1, &dx, &vx);
    nc_put_att_text(nc, vx, "units", 12, "degrees_east");
    int dims[4] = {dt, dk, dy, dx};
    nc_def_var(nc, "pv", NC_FLOAT, 4, dims, &vv);
    nc_enddef(nc);
    nc_put_var_double(nc, vy, g.lat.data());
    nc_put_var_double(nc, vx, g.lon.data());
    double levels[3] = {320, 330, 340};
    nc_put_var_double(nc, vk, levels);
    std::vector<double> values;
    std::vector<float> fl;
    for (std::size_t t = 0; t < bench_steps(); ++t) {
      double hours = 6.0 * static_cast<double>(t);
      std::size_t one = 1;
      nc_put_vara_double(nc, vt, &t, &one, &hours);
      for (std::size_t k = 0; k < 3; ++k) {
        bench::breaking_waves(g, 7.0 * static_cast<double>(t) + 40.0 * static_cast<double>(k), values);
        fl.assign(values.begin(), values.end());
        std::size_t start[4] = {t, k, 0, 0}, count[4] = {1, 1, g.ny(), g.nx()};
        nc_put_vara_float(nc, vv, start, count, fl.data());
      }
    }
    nc_close(nc);
    return p;
  }();
  return path;
}

void climatology(benchmark::State& state) {
  const std::string& field = climatology_field();
  climatology::Request req;
  req.field_path = field;
  req.variable = "pv";
  req.extract.threshold = 0.0;
  req.output = field + ".out.nc";
  req.jobs = static_cast<int>(state.range(0));
  std::size_t runs = 0;
  for (auto _ : state) {
    auto s = climatology::run_climatology(
        req, [](const std::string&) {}, [](std::size_t, std::size_t, bool) {});
    runs += s.runs;
  }
  state.counters["runs_per_s"] = benchmark::Counter(static_cast<double>(runs), benchmark::Counter::kIsRate);
}
BENCHMARK(climatology)
    ->Name("climatology/jobs")
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->Arg(8)
    ->Unit(benchmark::kSecond)
    ->Iterations(1)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
