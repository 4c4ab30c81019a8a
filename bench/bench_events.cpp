// Throughput of tonguescan events and tonguescan frequency on a synthetic
// climatology file as the climatology command writes it: 2000 time steps x
// 2 levels x both hemispheres on the 0.5-degree grid (720 x 361), drifting,
// growing and splitting tongues, deflated as the command deflates.
//
//   tonguescan_bench_events [--dir DIR] [--steps N] [benchmark options]
//
// The file is made once in DIR (default /tmp/tonguescan_bench_events) and
// reused. Counters: file_MB_per_s, uncompressed MB of the file's streamer
// grids per second of wall time; MB_per_s, MB of grids read per second
// (events read the grids once, or twice where the cells of every run do
// not fit the memory kept for them: links, then event grids; both passes
// count); peak_MB, the process's peak resident memory so far (run one
// benchmark per process with --benchmark_filter to see each one's own).
// Run on one core: taskset -c 2 tonguescan_bench_events. On a loaded
// machine compare CPU times: the process gets part of its core.

#include <benchmark/benchmark.h>
#include <netcdf.h>
#include <sys/resource.h>

#include <cstdint>
#include <filesystem>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/bench_options.hpp"
#include "events/events.hpp"
#include "events/frequency.hpp"

namespace {

namespace fs = std::filesystem;
namespace ev = tonguescan::events;

std::string dir_option = "/tmp/tonguescan_bench_events";
std::string steps_option = "2000";

constexpr std::size_t nx = 720, ny = 361, nk = 2;

void check(int status) {
  if (status != NC_NOERR) throw std::runtime_error(nc_strerror(status));
}

// Tongues as boxes of cells that drift east a cell or two a step, grow and
// shrink, and are renumbered (as runs number them) every step.
std::string climatology_file() {
  const std::size_t nt = std::stoul(steps_option);
  const fs::path path = fs::path(dir_option) / ("climatology_" + std::to_string(nt) + ".nc");
  if (fs::exists(path)) return path.string();
  fs::create_directories(dir_option);
  const std::string temp = path.string() + ".part";
  int ncid, dt, dk, dy, dx;
  check(nc_create(temp.c_str(), NC_CLOBBER | NC_NETCDF4, &ncid));
  check(nc_def_dim(ncid, "time", NC_UNLIMITED, &dt));
  check(nc_def_dim(ncid, "level", nk, &dk));
  check(nc_def_dim(ncid, "lat", ny, &dy));
  check(nc_def_dim(ncid, "lon", nx, &dx));
  int vt, vk, vy, vx;
  check(nc_def_var(ncid, "time", NC_DOUBLE, 1, &dt, &vt));
  const std::string units = "hours since 1979-01-01 00:00:00", calendar = "standard";
  check(nc_put_att_text(ncid, vt, "units", units.size(), units.c_str()));
  check(nc_put_att_text(ncid, vt, "calendar", calendar.size(), calendar.c_str()));
  check(nc_def_var(ncid, "level", NC_DOUBLE, 1, &dk, &vk));
  check(nc_def_var(ncid, "lat", NC_DOUBLE, 1, &dy, &vy));
  check(nc_def_var(ncid, "lon", NC_DOUBLE, 1, &dx, &vx));
  const int dims[4] = {dt, dk, dy, dx}, sdims[2] = {dt, dk};
  const std::size_t chunks[4] = {1, nk, ny, nx}, schunks[2] = {1024, nk};
  int grid[2], status[2];
  for (int h = 0; h < 2; ++h) {
    const std::string g = h == 0 ? "streamer_nh" : "streamer_sh", s = h == 0 ? "status_nh" : "status_sh";
    check(nc_def_var(ncid, g.c_str(), NC_SHORT, 4, dims, &grid[h]));
    check(nc_def_var_chunking(ncid, grid[h], NC_CHUNKED, chunks));
    check(nc_def_var_deflate(ncid, grid[h], 1, 1, 1));
    const short fill = -1;
    check(nc_def_var_fill(ncid, grid[h], 0, &fill));
    check(nc_def_var(ncid, s.c_str(), NC_BYTE, 2, sdims, &status[h]));
    check(nc_def_var_chunking(ncid, status[h], NC_CHUNKED, schunks));
  }
  check(nc_enddef(ncid));
  std::vector<double> lat(ny), lon(nx), level{850.0, 500.0};
  for (std::size_t j = 0; j < ny; ++j) lat[j] = static_cast<double>(-90.0f + static_cast<float>(j) * 0.5f);
  for (std::size_t i = 0; i < nx; ++i) lon[i] = static_cast<double>(-180.0f + static_cast<float>(i) * 0.5f);
  check(nc_put_var_double(ncid, vy, lat.data()));
  check(nc_put_var_double(ncid, vx, lon.data()));
  check(nc_put_var_double(ncid, vk, level.data()));
  struct Tongue {
    double i, j, w, h, di;
  };
  std::mt19937 rng(18);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  std::vector<Tongue> tongues[2][nk];
  std::vector<std::int16_t> cells(nk * ny * nx);
  for (std::size_t t = 0; t < nt; ++t) {
    const double hours = 6.0 * static_cast<double>(t);
    const std::size_t one = 1;
    check(nc_put_vara_double(ncid, vt, &t, &one, &hours));
    for (int h = 0; h < 2; ++h) {
      std::fill(cells.begin(), cells.end(), 0);
      for (std::size_t k = 0; k < nk; ++k) {
        auto& list = tongues[h][k];
        while (list.size() < 6)
          list.push_back(
              {u(rng) * nx, (h == 0 ? 230.0 : 70.0) + u(rng) * 60.0, 8 + u(rng) * 30, 6 + u(rng) * 20, 1.0 + u(rng)});
        std::int16_t number = 0;
        for (std::size_t n = 0; n < list.size();) {
          Tongue& g = list[n];
          g.i += g.di;
          g.w = std::max(2.0, g.w + (u(rng) - 0.5) * 4.0);
          if (u(rng) < 0.02) {  // decays
            list.erase(list.begin() + static_cast<std::ptrdiff_t>(n));
            continue;
          }
          ++number;
          for (int jj = 0; jj < static_cast<int>(g.h); ++jj)
            for (int ii = 0; ii < static_cast<int>(g.w); ++ii) {
              const std::size_t i = static_cast<std::size_t>(static_cast<int>(g.i) + ii) % nx;
              const std::size_t j = std::min<std::size_t>(ny - 1, static_cast<std::size_t>(g.j) + jj);
              cells[(k * ny + j) * nx + i] = number;
            }
          ++n;
        }
      }
      const std::size_t start[4] = {t, 0, 0, 0}, count[4] = {1, nk, ny, nx};
      check(nc_put_vara_short(ncid, grid[h], start, count, cells.data()));
      const signed char ran[nk] = {0, 0};
      const std::size_t sstart[2] = {t, 0}, scount[2] = {1, nk};
      check(nc_put_vara_schar(ncid, status[h], sstart, scount, ran));
    }
  }
  check(nc_close(ncid));
  fs::rename(temp, path);
  return path.string();
}

double peak_mb() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

void report(benchmark::State& state, std::size_t bytes_per_iteration, std::size_t file_bytes) {
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes_per_iteration) * state.iterations());
  state.counters["MB_per_s"] =
      benchmark::Counter(static_cast<double>(bytes_per_iteration) / 1e6 * static_cast<double>(state.iterations()),
                         benchmark::Counter::kIsRate);
  state.counters["file_MB_per_s"] = benchmark::Counter(
      static_cast<double>(file_bytes) / 1e6 * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["peak_MB"] = peak_mb();
}

// The floor: reading the grids a chunk at a time and nothing else.
void BM_read_grids(benchmark::State& state) {
  const std::string path = climatology_file();
  std::size_t bytes = 0;
  for (auto _ : state) {
    const ev::ClimatologyFile clim(path);
    const std::size_t chunk = ev::chunk_steps_for(clim, std::size_t{32} << 20);
    std::vector<std::int16_t> buffer;
    for (std::size_t t0 = 0; t0 < clim.times(); t0 += chunk)
      for (auto h : clim.hems()) clim.read(h, t0, std::min(chunk, clim.times() - t0), buffer);
    benchmark::DoNotOptimize(buffer.data());
    bytes = clim.grid_bytes();
  }
  report(state, bytes, bytes);
}

void BM_events(benchmark::State& state) {
  const std::string path = climatology_file();
  std::size_t bytes = 0;
  for (auto _ : state) {
    ev::EventOptions o;
    o.output = dir_option + "/events.nc";
    o.table = dir_option + "/events.csv";
    const ev::EventSummary s = ev::write_events(path, o);
    bytes = s.grid_bytes_read;
    state.counters["events"] = static_cast<double>(s.events);
  }
  report(state, bytes, ev::ClimatologyFile(path).grid_bytes());
}

// The links and the table alone (one pass), as tonguescan.events' table.
void BM_event_table(benchmark::State& state) {
  const std::string path = climatology_file();
  std::size_t bytes = 0;
  for (auto _ : state) {
    const ev::ClimatologyFile clim(path);
    benchmark::DoNotOptimize(ev::find_events(clim, 1, 0, {}).size());
    bytes = clim.grid_bytes();
  }
  report(state, bytes, bytes);
}

void BM_frequency(benchmark::State& state) {
  const std::string path = climatology_file();
  const ev::Grouping by = static_cast<ev::Grouping>(state.range(0));
  std::size_t bytes = 0;
  for (auto _ : state) {
    ev::FrequencyOptions o;
    o.by = by;
    o.output = dir_option + "/frequency.nc";
    bytes = ev::write_frequency(path, o).grid_bytes_read;
  }
  report(state, bytes, bytes);
}

BENCHMARK(BM_read_grids)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_event_table)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_events)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_frequency)
    ->Arg(static_cast<int>(ev::Grouping::season))
    ->Arg(static_cast<int>(ev::Grouping::month))
    ->Unit(benchmark::kSecond)
    ->Iterations(1)
    ->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  std::vector<char*> rest =
      tonguescan::bench::take_options(argc, argv, {{"--dir", &dir_option}, {"--steps", &steps_option}});
  int n = static_cast<int>(rest.size());
  benchmark::Initialize(&n, rest.data());
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
