// Throughput of `tonguescan batch` against the single programs.
//
//   tonguescan_batch_bench [--data DIR] [--runs N] [google benchmark flags]
//
// For each sense, a manifest of N runs (default 504) cycling through the
// cases of DIR whose contour has 1000 to 5000 points (index.tsv), without
// the coast family. Rows:
//   programs/<sense>:  each run as its own process of tonguescan_in or
//                      tonguescan_out with its own fort.10, one after the
//                      other: the sum of their wall times;
//   batch/<sense>/jobs:J, J = 1, 2, 4, 8: one `tonguescan batch` process;
//   control/<sense>/8x1job: 8 processes of 1 job at once, each on its own
//                      copy: what 8 cores give on this machine right now.
// Counters: runs_per_s; peak_MB (the batch process's peak resident memory)
// and MB_per_job; speedup (runs/s against 1 job); vs_programs (1 job's time
// over the programs' sum); same (1 when every output file equals the
// programs' byte for byte).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>
#include "bench_options.hpp"

namespace fs = std::filesystem;

namespace {

struct Case {
  std::string contour;  // relative to the work directory
  std::string hem;
  int level;
};

struct SenseSetup {
  bool inside;
  std::vector<Case> runs;  // in manifest order
  fs::path programs_dir;   // outputs of the single programs
  double programs_s = 0.0;
  double one_job_rate = 0.0;
};

fs::path scratch;

std::string output_of(bool inside, std::size_t k) {
  // Data files one per run; cell lists shared by many runs, as a
  // climatology appends a season's runs to one list.
  return inside ? "out/run" + std::to_string(k) + ".nc" : "cells" + std::to_string(k % 8) + ".txt";
}

std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::map<std::string, std::string> outputs(const fs::path& dir) {
  std::map<std::string, std::string> files;
  for (const auto& e : fs::recursive_directory_iterator(dir)) {
    if (!e.is_regular_file()) continue;
    const std::string name = fs::relative(e.path(), dir).string();
    if (name == "fort.10" || name.rfind("manifest", 0) == 0) continue;
    files[name] = read_file(e.path());
  }
  return files;
}

// Runs argv in dir with standard output and error to /dev/null; its wall
// time, and its peak resident memory in kB.
double run_process(const fs::path& dir, const std::vector<std::string>& argv, long* peak_kb = nullptr) {
  const auto t0 = std::chrono::steady_clock::now();
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (::chdir(dir.c_str()) != 0) ::_exit(127);
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, 1);
    ::dup2(null, 2);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    ::execv(args[0], args.data());
    ::_exit(127);
  }
  int status = 0;
  rusage usage{};
  ::wait4(pid, &status, 0, &usage);
  if (peak_kb != nullptr) *peak_kb = usage.ru_maxrss;
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

fs::path fresh_work_dir(const std::string& name) {
  const fs::path dir = scratch / name;
  fs::remove_all(dir);
  fs::create_directories(dir / "out");
  return dir;
}

void BM_Programs(benchmark::State& state, SenseSetup* s) {
  for (auto _ : state) {
    const fs::path dir = fresh_work_dir(std::string("programs_") + (s->inside ? "in" : "out"));
    double total = 0.0;
    for (std::size_t k = 0; k < s->runs.size(); ++k) {
      const Case& c = s->runs[k];
      // tonguescan_out reads free-format names: quoted, a slash is part of
      // them; tonguescan_in takes the whole line.
      const std::string q = s->inside ? "" : "'";
      std::ofstream(dir / "fort.10") << q << c.contour << q << "\n"
                                     << q << output_of(s->inside, k) << q << "\n"
                                     << c.hem << "\n"
                                     << c.level << "\n";
      total += run_process(dir, {s->inside ? TONGUESCAN_IN_EXE : TONGUESCAN_OUT_EXE});
    }
    state.SetIterationTime(total);
    s->programs_s = total;
    s->programs_dir = dir;
    state.counters["runs_per_s"] = static_cast<double>(s->runs.size()) / total;
  }
}

void write_manifest(const fs::path& dir, const SenseSetup* s) {
  std::ofstream m(dir / "manifest");
  for (std::size_t k = 0; k < s->runs.size(); ++k) {
    const Case& c = s->runs[k];
    m << c.contour << '\t' << output_of(s->inside, k) << '\t' << c.hem << '\t' << c.level << '\n';
  }
}

void BM_Batch(benchmark::State& state, SenseSetup* s) {
  const int jobs = static_cast<int>(state.range(0));
  for (auto _ : state) {
    const fs::path dir = fresh_work_dir(std::string("batch_") + (s->inside ? "in" : "out"));
    write_manifest(dir, s);
    long peak_kb = 0;
    const double t = run_process(dir,
                                 {TONGUESCAN_EXE, "batch", "--quiet", "--sense", s->inside ? "in" : "out", "--jobs",
                                  std::to_string(jobs), "manifest"},
                                 &peak_kb);
    state.SetIterationTime(t);
    const double rate = static_cast<double>(s->runs.size()) / t;
    if (jobs == 1) s->one_job_rate = rate;
    state.counters["runs_per_s"] = rate;
    state.counters["peak_MB"] = static_cast<double>(peak_kb) / 1024.0;
    state.counters["MB_per_job"] = static_cast<double>(peak_kb) / 1024.0 / jobs;
    if (s->one_job_rate > 0.0) state.counters["speedup"] = rate / s->one_job_rate;
    if (jobs == 1 && s->programs_s > 0.0) state.counters["vs_programs"] = t / s->programs_s;
    if (!s->programs_dir.empty()) state.counters["same"] = outputs(dir) == outputs(s->programs_dir) ? 1.0 : 0.0;
  }
}

// The control on a machine shared with other work: 8 processes of 1 job at
// once, each on its own copy of the batch: what 8 cores give right now.
// Its speedup is the ceiling for batch/<sense>/jobs:8 at this moment.
void BM_Control(benchmark::State& state, SenseSetup* s) {
  constexpr int processes = 8;
  for (auto _ : state) {
    std::vector<fs::path> dirs;
    for (int p = 0; p < processes; ++p) {
      dirs.push_back(fresh_work_dir(std::string("control_") + (s->inside ? "in" : "out") + std::to_string(p)));
      write_manifest(dirs.back(), s);
    }
    const auto t0 = std::chrono::steady_clock::now();
    std::vector<pid_t> pids;
    for (const fs::path& dir : dirs) {
      const pid_t pid = ::fork();
      if (pid == 0) {
        run_process(
            dir, {TONGUESCAN_EXE, "batch", "--quiet", "--sense", s->inside ? "in" : "out", "--jobs", "1", "manifest"});
        ::_exit(0);
      }
      pids.push_back(pid);
    }
    for (pid_t pid : pids) ::waitpid(pid, nullptr, 0);
    const double t = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    state.SetIterationTime(t);
    const double rate = static_cast<double>(processes * s->runs.size()) / t;
    state.counters["runs_per_s"] = rate;
    if (s->one_job_rate > 0.0) state.counters["speedup"] = rate / s->one_job_rate;
  }
}

// The cases of the index whose fort.10 selects 1000 to 5000 points.
std::vector<std::pair<std::string, int>> mid_size_cases(const fs::path& data) {
  std::vector<std::pair<std::string, int>> cases;
  std::ifstream index(data / "index.tsv");
  std::string line;
  std::getline(index, line);
  while (std::getline(index, line)) {
    std::vector<std::string> f;
    std::stringstream fields(line);
    for (std::string x; std::getline(fields, x, '\t');) f.push_back(x);
    if (f.size() < 6 || f[2] != "fort.10") continue;
    const int points = std::atoi(f[5].c_str());
    // The coast family is real geography, not streamers: its runs take ten
    // times longer than the others and would be most of the time measured.
    if (points >= 1000 && points <= 5000 && f[0].rfind("coast_", 0) != 0) cases.emplace_back(f[0], points);
  }
  return cases;
}

}  // namespace

int main(int argc, char** argv) {
  std::string data_dir = TONGUESCAN_SHARED_DATA, runs = "504";
  std::vector<char*> args = tonguescan::bench::take_options(argc, argv, {{"--data", &data_dir}, {"--runs", &runs}});
  const fs::path data = data_dir;
  const std::size_t count = static_cast<std::size_t>(std::atol(runs.c_str()));
  int n_args = static_cast<int>(args.size());
  benchmark::Initialize(&n_args, args.data());
  std::error_code ec;
  if (!fs::is_regular_file(data / "index.tsv", ec)) {
    std::fprintf(stderr, "no contour data in %s (use --data DIR)\n", data.c_str());
    return 0;
  }
  char tmpl[] = "/tmp/tonguescan-batch-bench-XXXXXX";
  scratch = mkdtemp(tmpl);
  fs::create_directories(scratch / "inputs");

  static SenseSetup senses[2] = {{false, {}, {}, 0.0, 0.0}, {true, {}, {}, 0.0, 0.0}};
  for (const auto& [name, points] : mid_size_cases(data)) {
    const bool inside = name.size() > 3 && name.compare(name.size() - 3, 3, "_in") == 0;
    std::ifstream f10(data / name / "fort.10");
    std::string contour, output, hem;
    int level = 0;
    std::getline(f10, contour);
    std::getline(f10, output);
    f10 >> hem >> level;
    fs::copy_file(data / name / contour, scratch / "inputs" / (name + ".txt"), fs::copy_options::overwrite_existing);
    senses[inside ? 1 : 0].runs.push_back({"../inputs/" + name + ".txt", hem, level});
  }
  for (SenseSetup& s : senses) {
    if (s.runs.empty()) continue;
    const std::vector<Case> cases = s.runs;
    s.runs.clear();
    for (std::size_t k = 0; k < count; ++k) s.runs.push_back(cases[k % cases.size()]);
    const std::string sense = s.inside ? "in" : "out";
    benchmark::RegisterBenchmark(("programs/" + sense).c_str(), BM_Programs, &s)
        ->Iterations(1)
        ->UseManualTime()
        ->Unit(benchmark::kSecond);
    benchmark::RegisterBenchmark(("batch/" + sense).c_str(), BM_Batch, &s)
        ->ArgName("jobs")
        ->Arg(1)
        ->Arg(2)
        ->Arg(4)
        ->Arg(8)
        ->Iterations(1)
        ->UseManualTime()
        ->Unit(benchmark::kSecond);
    benchmark::RegisterBenchmark(("control/" + sense + "/8x1job").c_str(), BM_Control, &s)
        ->Iterations(1)
        ->UseManualTime()
        ->Unit(benchmark::kSecond);
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  fs::remove_all(scratch, ec);
  return 0;
}
