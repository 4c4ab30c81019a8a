// Extraction and climatology throughput.
//
//   extract/1440x721      polar contours of both hemispheres of one 0.25-degree field
//   climatology/jobs:N    runs per second of a climatology of a 1-degree field into a CF
//                         file, TONGUESCAN_BENCH_STEPS time steps (default 40) x 3 levels x
//                         2 hemispheres, N = 1, 2, 4, 8 workers
//
//   climatology_grid/SENSE/GRID   ms per run of a climatology of a 0.25-degree
//                         field (1440 x 721, 0..360, north to south), 4 time
//                         steps x 2 hemispheres, one worker, on the program's
//                         grid or the field's own (--grid field)
//
// The targets: extraction at most 50 ms; runs/s with 8 jobs at least 6x that
// of 1 job for 1000 steps (TONGUESCAN_BENCH_STEPS=1000), on a machine with 8
// cores to spare (the ratio falls with the load of other processes); a run on
// the field's grid at most twice one on the program's.
#include <benchmark/benchmark.h>
#include <netcdf.h>

#include <unistd.h>

#include <algorithm>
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

ScratchDir& scratch() {
  static ScratchDir dir;
  return dir;
}

// A file of `steps` x `levels` fields of nx x ny at path, latitudes from
// south to north or (north_first) the other way.
void write_field(const std::string& p, std::size_t nx, std::size_t ny, std::size_t steps, std::size_t levels_count,
                 bool north_first) {
  {
    extraction::LonLatGrid g = bench::global_grid(nx, ny);
    int nc, dt, dk, dy, dx, vt, vk, vy, vx, vv;
    nc_create(p.c_str(), NC_CLOBBER | NC_NETCDF4, &nc);
    nc_def_dim(nc, "time", NC_UNLIMITED, &dt);
    nc_def_dim(nc, "level", levels_count, &dk);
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
    std::vector<double> lat = g.lat;
    if (north_first) std::reverse(lat.begin(), lat.end());
    nc_put_var_double(nc, vy, lat.data());
    nc_put_var_double(nc, vx, g.lon.data());
    double levels[3] = {320, 330, 340};
    nc_put_var_double(nc, vk, levels);
    std::vector<double> values;
    std::vector<float> fl;
    for (std::size_t t = 0; t < steps; ++t) {
      double hours = 6.0 * static_cast<double>(t);
      std::size_t one = 1;
      nc_put_vara_double(nc, vt, &t, &one, &hours);
      for (std::size_t k = 0; k < levels_count; ++k) {
        bench::breaking_waves(g, 7.0 * static_cast<double>(t) + 40.0 * static_cast<double>(k), values);
        fl.assign(values.begin(), values.end());
        if (north_first)
          for (std::size_t j = 0; j < ny / 2; ++j)
            std::swap_ranges(fl.begin() + static_cast<std::ptrdiff_t>(j * nx),
                             fl.begin() + static_cast<std::ptrdiff_t>((j + 1) * nx),
                             fl.begin() + static_cast<std::ptrdiff_t>((ny - 1 - j) * nx));
        std::size_t start[4] = {t, k, 0, 0}, count[4] = {1, 1, g.ny(), g.nx()};
        nc_put_vara_float(nc, vv, start, count, fl.data());
      }
    }
    nc_close(nc);
  }
}

// A 1-degree file of bench_steps() x 3 levels, written once.
const std::string& climatology_field() {
  static std::string path = [] {
    std::string p = (scratch().dir / "pv.nc").string();
    write_field(p, 360, 181, bench_steps(), 3, false);
    return p;
  }();
  return path;
}

// A 0.25-degree file of 4 steps x 1 level, north to south as reanalyses
// store it, written once.
const std::string& quarter_degree_field() {
  static std::string path = [] {
    std::string p = (scratch().dir / "pv_quarter.nc").string();
    write_field(p, 1440, 721, 4, 1, true);
    return p;
  }();
  return path;
}

// A climatology of the contour of 0 of variable pv of `field`.
climatology::Request request_on(const std::string& field, const std::string& output, int jobs) {
  climatology::Request req;
  req.field_path = field;
  req.variable = "pv";
  req.extract.threshold = 0.0;
  req.output = output;
  req.jobs = jobs;
  return req;
}

// The runs of the climatology of `req` once per iteration.
std::size_t run_each_iteration(benchmark::State& state, const climatology::Request& req) {
  std::size_t runs = 0;
  for (auto _ : state) {
    auto s = climatology::run_climatology(
        req, [](const std::string&) {}, [](std::size_t, std::size_t, bool) {});
    runs += s.runs;
  }
  return runs;
}

void climatology(benchmark::State& state) {
  const std::string& field = climatology_field();
  const std::size_t runs =
      run_each_iteration(state, request_on(field, field + ".out.nc", static_cast<int>(state.range(0))));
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

// Arguments: sense (0 in, 1 out), grid (0 program, 1 field).
void climatology_grid(benchmark::State& state) {
  const std::string& field = quarter_degree_field();
  climatology::Request req = request_on(field, field + ".grid.nc", 1);
  req.variant = state.range(0) == 0 ? &inside_variant : &outside_variant;
  req.grid = state.range(1) == 0 ? climatology::GridChoice::program : climatology::GridChoice::field;
  const std::size_t runs = run_each_iteration(state, req);
  state.counters["ms_per_run"] =
      benchmark::Counter(static_cast<double>(runs) / 1000.0, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.SetLabel(std::string(state.range(0) == 0 ? "in" : "out") + (state.range(1) == 0 ? " program" : " field"));
}
BENCHMARK(climatology_grid)
    ->Name("climatology_grid")
    ->ArgsProduct({{0, 1}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
