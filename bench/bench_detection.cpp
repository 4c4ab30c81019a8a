// Detection benchmarks on the realistic contours: plain (reference) and fast
// path of both programs, and the fast path with the exact point test
// (--point-test exact), with the time of each phase as counters.
//
//   tonguescan_bench [--data DIR] [google benchmark flags]
//
// DIR holds one directory per case with fort.10 and its contour file
// (default: the development machines' shared data).

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include "bench_options.hpp"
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

// The grid and labels of the last plain and fast runs of each case, so that
// the fast run can be checked against the plain one, and the exact one
// against the plain one or, where that was not run, the fast one.
struct Result {
  std::vector<float> grid;
  std::vector<int> labels;
};
std::map<std::string, Result>& plain_results() {
  static std::map<std::string, Result> results;
  return results;
}
std::map<std::string, Result>& fast_results() {
  static std::map<std::string, Result> results;
  return results;
}

void bm_detect(benchmark::State& state, fs::path dir, const Variant* v, Algorithm algorithm, PointTest point_test,
               fs::path scratch) {
  double input_s = 0.0;
  std::unique_ptr<Run> prepared;
  try {
    prepared = load_case(dir, *v, input_s);
  } catch (const std::exception& e) {
    state.SkipWithError(e.what());
    return;
  }
  prepared->algorithm = algorithm;
  prepared->point_test = point_test;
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
  const Result* witness = nullptr;
  if (auto it = plain_results().find(key); it != plain_results().end()) witness = &it->second;
  if (auto it = fast_results().find(key);
      point_test == PointTest::exact && witness == nullptr && it != fast_results().end()) {
    witness = &it->second;
  }
  if (algorithm == Algorithm::fast && witness != nullptr) {
    const bool same = std::memcmp(witness->grid.data(), result.grid.data(), result.grid.size() * sizeof(float)) == 0 &&
                      witness->labels == result.labels;
    state.counters["same_as_plain"] = same ? 1 : 0;
    if (!same) state.SkipWithError("fast path differs from the plain algorithm");
  }
  if (algorithm == Algorithm::reference) {
    plain_results()[key] = std::move(result);
  } else if (point_test == PointTest::legacy) {
    fast_results()[key] = std::move(result);
  }
  const auto avg = benchmark::Counter::kAvgIterations;
  state.counters["points"] = prepared->n;
  state.counters["search_s"] = benchmark::Counter(sum.search_s, avg);
  state.counters["refine_s"] = benchmark::Counter(sum.refine_s, avg);
  state.counters["grid_s"] = benchmark::Counter(sum.grid_s, avg);
  state.counters["input_s"] = input_s;
  state.counters["output_s"] = output_s;
}

// Generated wiggly contours, written as case directories: a latitude line
// with fine structure at several scales (wavenumbers 4 to 1024, amplitudes
// falling by 0.6 per octave) or with long thin filaments (tongues 0.3 to 1
// degree of longitude wide reaching 20 to 35 degrees), resampled to exactly
// `points` points equally spaced in the polar plane; southern ones mirrored
// and reversed, as the users' southern contours come.
// Whether the filter selects any row of the case (program/name/path).
bool generated_wanted(const std::string& name, const std::vector<char*>& args) {
  for (char* a : args) {
    const std::string arg(a);
    const std::string key = "--benchmark_filter=";
    if (arg.rfind(key, 0) != 0) continue;
    const std::regex filter(arg.substr(key.size()));
    for (const char* program : {"tonguescan_in/", "tonguescan_out/"}) {
      for (const char* path : {"/plain", "/fast", "/exact"}) {
        if (std::regex_search(program + name + path + "/iterations:1/real_time", filter)) return true;
      }
    }
    return false;
  }
  return false;
}

void write_generated_case(const fs::path& dir, const std::string& family, int points, bool southern, bool inside,
                          unsigned seed) {
  std::mt19937 gen(seed);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  const double pi = 3.14159265358979323846;
  std::vector<double> amp, phase;
  for (int s = 0; s < 9; ++s) {
    amp.push_back(family == "fractal" ? 6.0 * std::pow(0.6, s) * (0.5 + u(gen)) : 0.0);
    phase.push_back(2.0 * pi * u(gen));
  }
  struct Filament {
    double lon, width, depth;
  };
  std::vector<Filament> filaments;
  if (family == "filaments") {
    for (int f = 0; f < 8; ++f)
      filaments.push_back({-180.0 + 360.0 * u(gen), 0.3 + 0.7 * u(gen), (f % 2 ? -1 : 1) * (20 + 15 * u(gen))});
  }
  auto lat_at = [&](double lon) {
    double lat = 50.0 + 3.0 * std::sin(5.0 * lon * pi / 180.0);
    for (int s = 0; s < 9; ++s)
      lat +=
          amp[static_cast<std::size_t>(s)] * std::sin((4 << s) * lon * pi / 180.0 + phase[static_cast<std::size_t>(s)]);
    for (const auto& f : filaments)
      lat += f.depth * std::exp(-std::pow(std::remainder(lon - f.lon, 360.0) / f.width, 8));
    return std::clamp(lat, 5.0, 85.0);
  };
  // A dense curve, then equal spacing along it in the polar plane.
  const int dense = 2000000;
  std::vector<double> lon(dense + 1), lat(dense + 1), along(dense + 1, 0.0);
  for (int k = 0; k <= dense; ++k) {
    lon[k] = -180.0 + 360.0 * k / dense;
    lat[k] = lat_at(lon[k]);
    if (k > 0) {
      const double r0 = 90 - lat[k - 1], r1 = 90 - lat[k], a0 = lon[k - 1] * pi / 180, a1 = lon[k] * pi / 180;
      along[k] =
          along[k - 1] + std::hypot(r1 * std::sin(a1) - r0 * std::sin(a0), r1 * std::cos(a1) - r0 * std::cos(a0));
    }
  }
  std::vector<std::pair<double, double>> pts;
  int k = 0;
  for (int p = 0; p < points; ++p) {
    const double target = along[dense] * p / points;
    while (along[k + 1] < target) ++k;
    pts.emplace_back(lon[k], southern ? -lat[k] : lat[k]);
  }
  if (southern) std::reverse(pts.begin(), pts.end());
  fs::create_directories(dir);
  const char* hem = southern ? "sh" : "nh";
  std::FILE* f = std::fopen((dir / "contours.txt").c_str(), "w");
  for (const auto& [x, y] : pts) {
    if (inside) {
      std::fprintf(f, "gen %s 320 2.0 %.4f %.4f\n", hem, x, y);
    } else {
      std::fprintf(f, "2021 01 19 00 %s 320 2.0 %.4f %.4f\n", hem, x, y);
    }
  }
  std::fclose(f);
  f = std::fopen((dir / "fort.10").c_str(), "w");
  std::fprintf(f, "contours.txt\n%s\n%s\n320\n", inside ? "streamer.nc" : "cells.txt", hem);
  std::fclose(f);
}

// The cliffs: a copy of a contour file with one long step, made by deleting
// 600 consecutive records from the middle (gap), or by giving one record a
// longitude of 359 degrees (odd): a lone point across the map, two long steps.
void write_cliff_case(const fs::path& from, const fs::path& dir, bool gap) {
  std::FILE* in = std::fopen((from / "contours.txt").c_str(), "r");
  if (in == nullptr) return;
  std::vector<std::string> lines;
  char buf[512];
  while (std::fgets(buf, sizeof buf, in) != nullptr) lines.emplace_back(buf);
  std::fclose(in);
  const std::size_t middle = lines.size() / 3;
  if (gap) {
    lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(middle),
                lines.begin() + static_cast<std::ptrdiff_t>(std::min(lines.size(), middle + 600)));
  } else if (middle < lines.size()) {
    // The longitude is the eighth field of a tonguescan_out record.
    std::string& line = lines[middle];
    std::size_t pos = 0;
    for (int field = 0; field < 7; ++field) pos = line.find_first_not_of(' ', line.find(' ', pos));
    line = line.substr(0, pos) + "359" + line.substr(line.find(' ', pos));
  }
  fs::create_directories(dir);
  std::FILE* out = std::fopen((dir / "contours.txt").c_str(), "w");
  for (const std::string& l : lines) std::fputs(l.c_str(), out);
  std::fclose(out);
  fs::copy_file(from / "fort.10", dir / "fort.10", fs::copy_options::overwrite_existing);
}

// The other families at the benchmark sizes, made from a shared case: its
// records resampled to `points` points equally spaced along the closed
// contour in the polar plane (0 keeps them), mirrored to the southern
// hemisphere (latitudes negated, code sh) and put in reverse order, as the
// data's own southern cases were made. Every other field of a record is
// kept.
void write_derived_case(const fs::path& from, const fs::path& dir, int points, bool mirror, bool reverse) {
  struct Record {
    std::vector<std::string> fields;  // all but the longitude and latitude
    double lon, lat;
  };
  std::vector<Record> records;
  std::FILE* in = std::fopen((from / "contours.txt").c_str(), "r");
  if (in == nullptr) return;
  char buf[512];
  while (std::fgets(buf, sizeof buf, in) != nullptr) {
    std::vector<std::string> fields;
    for (char* f = std::strtok(buf, " \t\n"); f != nullptr; f = std::strtok(nullptr, " \t\n")) fields.emplace_back(f);
    if (fields.size() < 3) continue;
    Record r{std::vector<std::string>(fields.begin(), fields.end() - 2), std::stod(fields[fields.size() - 2]),
             std::stod(fields.back())};
    records.push_back(std::move(r));
  }
  std::fclose(in);
  if (records.size() < 3) return;
  if (points > 0) {
    const double rad = 3.14159265358979323846 / 180.0;
    const auto plane = [&](const Record& r, double& x, double& y) {
      x = (90.0 - std::fabs(r.lat)) * std::sin(r.lon * rad);
      y = (90.0 - std::fabs(r.lat)) * std::cos(r.lon * rad);
    };
    const std::size_t n = records.size();
    std::vector<double> along(n + 1, 0.0);
    for (std::size_t k = 0; k < n; ++k) {
      double x0, y0, x1, y1;
      plane(records[k], x0, y0);
      plane(records[(k + 1) % n], x1, y1);
      along[k + 1] = along[k] + std::hypot(x1 - x0, y1 - y0);
    }
    std::vector<Record> resampled;
    std::size_t k = 0;
    for (int p = 0; p < points; ++p) {
      const double target = along[n] * p / points;
      while (k + 1 < n && along[k + 1] <= target) ++k;
      const Record& a = records[k];
      const Record& b = records[(k + 1) % n];
      const double t = along[k + 1] > along[k] ? (target - along[k]) / (along[k + 1] - along[k]) : 0.0;
      const double dlon = std::remainder(b.lon - a.lon, 360.0);
      double lon = a.lon + t * dlon;
      if (lon >= 180.0) lon -= 360.0;
      if (lon < -180.0) lon += 360.0;
      resampled.push_back(Record{a.fields, lon, a.lat + t * (b.lat - a.lat)});
    }
    records = std::move(resampled);
  }
  // The hemisphere code is the field before the level: the fifth of a
  // tonguescan_out record, the second of a tonguescan_in one.
  const std::size_t hem_field = records.front().fields.size() >= 7 ? 4 : 1;
  if (mirror) {
    for (Record& r : records) {
      r.lat = -r.lat;
      r.fields[hem_field] = "sh";
    }
  }
  if (reverse) std::reverse(records.begin(), records.end());
  fs::create_directories(dir);
  std::FILE* out = std::fopen((dir / "contours.txt").c_str(), "w");
  for (const Record& r : records) {
    for (const std::string& f : r.fields) std::fprintf(out, "%s ", f.c_str());
    std::fprintf(out, "%.5f %.5f\n", r.lon, r.lat);
  }
  std::fclose(out);
  // The run file: the same output name and level, the records' hemisphere.
  std::vector<std::string> lines;
  std::FILE* run_in = std::fopen((from / "fort.10").c_str(), "r");
  if (run_in == nullptr) return;
  while (std::fgets(buf, sizeof buf, run_in) != nullptr) lines.emplace_back(buf);
  std::fclose(run_in);
  if (lines.size() >= 3 && mirror) lines[2] = "sh\n";
  std::FILE* run_out = std::fopen((dir / "fort.10").c_str(), "w");
  for (const std::string& l : lines) std::fputs(l.c_str(), run_out);
  std::fclose(run_out);
}

}  // namespace

int main(int argc, char** argv) {
  std::string data_dir = TONGUESCAN_SHARED_DATA;
  std::vector<char*> args = tonguescan::bench::take_options(argc, argv, {{"--data", &data_dir}});
  const fs::path data = data_dir;
  const std::vector<char*> given = args;  // Initialize takes out the flags it knows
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
    if (name.rfind("bench_", 0) == 0 || name.rfind("coast_", 0) == 0) cases.push_back(entry.path());
  }
  // Generated cases only where the filter asks for them: they take a while.
  unsigned seed = 1;
  for (const char* family : {"fractal", "filaments"}) {
    for (int points : {5000, 15000, 33000}) {
      for (bool southern : {false, true}) {
        for (bool inside : {false, true}) {
          const std::string name = std::string("gen_") + family + "_" + std::to_string(points / 1000) + "k_" +
                                   (southern ? "shrev" : "nh") + (inside ? "_in" : "_out");
          ++seed;
          if (!generated_wanted(name, given)) continue;
          write_generated_case(scratch / name, family, points, southern, inside, seed);
          cases.push_back(scratch / name);
        }
      }
    }
  }
  // The coastline at the benchmark sizes, and the southern, reversed and
  // southern reversed forms of the smooth contours at both sizes, so that
  // every family has its growth from 15000 to 33000 points.
  struct Derived {
    std::string name, from;
    int points;
    bool mirror, reverse;
  };
  std::vector<Derived> derived;
  for (const std::string size : {"15", "33"}) {
    const int points = std::stoi(size) * 1000;
    const std::string k = "_" + size + "k_";
    const std::string k5 = "bench_k5" + k + "nh_out", k4k5 = "bench_k4k5" + k + "nh_in";
    derived.push_back({"gen_coast" + k + "nh_out", "coast_greenland_l_nh_out", points, false, false});
    derived.push_back({"gen_coast" + k + "nh_in", "coast_greenland_l_nh_in", points, false, false});
    derived.push_back({"gen_coast" + k + "shrev_out", "coast_greenland_l_nh_out", points, true, true});
    derived.push_back({"gen_k5" + k + "sh_out", k5, 0, true, false});
    derived.push_back({"gen_k5" + k + "rev_out", k5, 0, false, true});
    derived.push_back({"gen_k5" + k + "shrev_out", k5, 0, true, true});
    derived.push_back({"gen_k4k5" + k + "shrev_in", k4k5, 0, true, true});
  }
  for (const Derived& d : derived) {
    if (!generated_wanted(d.name, given) || !fs::is_directory(data / d.from)) continue;
    write_derived_case(data / d.from, scratch / d.name, d.points, d.mirror, d.reverse);
    cases.push_back(scratch / d.name);
  }
  for (const char* base : {"bench_k5_33k_nh_out", "bench_k5_15k_nh_out"}) {
    for (bool gap : {true, false}) {
      std::string name = std::string("cliff_") + (gap ? "gap_" : "odd_") + (base + 6);
      // Only when the filter names them: the long step takes the plain
      // path's time to the fast one too.
      const bool named =
          std::any_of(given.begin(), given.end(), [](const char* a) { return std::strstr(a, "cliff") != nullptr; });
      if (!named || !generated_wanted(name, given) || !fs::is_directory(data / base)) continue;
      write_cliff_case(data / base, scratch / name, gap);
      cases.push_back(scratch / name);
    }
  }
  std::sort(cases.begin(), cases.end());
  for (const fs::path& dir : cases) {
    const std::string name = dir.filename().string();
    const bool inside = name.size() > 3 && name.compare(name.size() - 3, 3, "_in") == 0;
    const Variant* v = inside ? &inside_variant : &outside_variant;
    struct Path {
      const char* name;
      Algorithm algorithm;
      PointTest point_test;
    };
    for (const Path p :
         {Path{"plain", Algorithm::reference, PointTest::legacy}, Path{"fast", Algorithm::fast, PointTest::legacy},
          Path{"exact", Algorithm::fast, PointTest::exact}}) {
      const std::string label = std::string(v->program) + "/" + name + "/" + p.name;
      benchmark::RegisterBenchmark(label.c_str(), bm_detect, dir, v, p.algorithm, p.point_test, scratch)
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
