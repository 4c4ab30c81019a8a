// Both programs against the results of an independent implementation, on
// every run file of the shared realistic cases (skipped where the data is
// absent): exit status, standard output, the cell list, the nonzero cells
// of the STREAMER grid (read with the netCDF C library, not ours) and the
// rotated, numbered contour the gridding received. The exact point test
// gives the same, every run file once more with it.
#include <gtest/gtest.h>
#include <netcdf.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "driver/contour_builder.hpp"
#include "support/scratch_dir.hpp"

namespace tonguescan::testing {
namespace {

namespace fs = std::filesystem;

struct RunFile {
  std::string case_name, layout, run_file;
  int points = 0;
  Algorithm algorithm = Algorithm::fast;
  PointTest point_test = PointTest::legacy;
};
// Failure messages and test lists name the case, not its bytes.
void PrintTo(const RunFile& c, std::ostream* os) {
  *os << (c.case_name.empty() ? "no data" : c.case_name + " " + c.run_file)
      << (c.algorithm == Algorithm::reference ? " (plain)" : "");
}

// The benchmark-sized cases take seconds each; under the sanitizers minutes.
// The plain algorithm (the reference the fast one must equal) costs the
// square of the points, so it runs on the smaller cases only.
#if defined(__SANITIZE_ADDRESS__)
constexpr int largest_case_points = 5000;
constexpr int largest_reference_points = 1300;
#else
constexpr int largest_case_points = 40000;
constexpr int largest_reference_points = 5000;
#endif

std::vector<RunFile> run_files() {
  std::vector<RunFile> rows;
  const fs::path data = shared_data_dir();
  std::ifstream in(data.empty() ? fs::path() : data / "index.tsv");
  std::string line;
  std::getline(in, line);  // header
  while (std::getline(in, line)) {
    std::istringstream f(line);
    RunFile r;
    std::string skip, selected;
    std::getline(f, r.case_name, '\t');
    std::getline(f, r.layout, '\t');
    std::getline(f, r.run_file, '\t');
    std::getline(f, skip, '\t');
    std::getline(f, skip, '\t');
    std::getline(f, selected, '\t');
    r.points = std::atoi(selected.c_str());
    if (r.points <= largest_case_points) {
      rows.push_back(r);
      RunFile exact = r;
      exact.point_test = PointTest::exact;
      rows.push_back(exact);
    }
    if (r.points <= largest_reference_points) {
      r.algorithm = Algorithm::reference;
      rows.push_back(r);
    }
  }
  // Without the data one placeholder row, which skips.
  if (rows.empty()) rows.push_back(RunFile{});
  return rows;
}

std::string text_or_empty(const fs::path& p) { return fs::exists(p) ? read_file(p) : std::string(); }

// The closed contour as the gridding received it, in the expected form. The
// gridding hands latitudes back as absolute values, so a southern contour's
// sign is put back here (an empty selection counts as southern: -0).
std::string labels_text(const Run& run) {
  int streamers = 0;
  for (int k = 1; k <= run.m; ++k) streamers = std::max(streamers, run.contour.label[k]);
  std::string out = "m " + std::to_string(run.m) + " streamers " + std::to_string(streamers) + "\n";
  char buf[128];
  for (int k = 1; k <= run.m; ++k) {
    const float lat = run.southern ? -run.contour.s_lat[k] : run.contour.s_lat[k];
    std::snprintf(buf, sizeof buf, "%d %.6f %.6f %d\n", k, static_cast<double>(run.contour.s_lon[k]),
                  static_cast<double>(lat), run.contour.label[k]);
    out += buf;
  }
  return out;
}

struct Cell {
  int i, j;
  float value;
  bool operator==(const Cell&) const = default;
};

std::vector<Cell> expected_cells(const fs::path& tsv) {
  std::vector<Cell> cells;
  std::ifstream in(tsv);
  int i = 0, j = 0;
  double lon = 0, lat = 0, value = 0;
  while (in >> i >> j >> lon >> lat >> value) cells.push_back({i, j, static_cast<float>(value)});
  return cells;
}

// Nonzero cells of STREAMER at time index 1, i fastest as the grid stores them,
// sorted by (j, i) like the expected list.
std::vector<Cell> data_file_cells(const fs::path& nc, int nx, int ny) {
  std::vector<Cell> cells;
  int id = -1, var = -1;
  if (nc_open(nc.c_str(), NC_NOWRITE, &id) != NC_NOERR) {
    ADD_FAILURE() << "cannot open " << nc;
    return cells;
  }
  EXPECT_EQ(nc_inq_varid(id, "STREAMER", &var), NC_NOERR);
  std::vector<float> grid(static_cast<std::size_t>(nx) * static_cast<std::size_t>(ny));
  const size_t start[4] = {0, 0, 0, 0};
  const size_t count[4] = {1, 1, static_cast<size_t>(ny), static_cast<size_t>(nx)};
  EXPECT_EQ(nc_get_vara_float(id, var, start, count, grid.data()), NC_NOERR);
  nc_close(id);
  for (int j = 1; j <= ny; ++j) {
    for (int i = 1; i <= nx; ++i) {
      const float v = grid[static_cast<std::size_t>((j - 1) * nx + (i - 1))];
      if (v != 0.0f) cells.push_back({i, j, v});
    }
  }
  return cells;
}

std::vector<Cell> sorted(std::vector<Cell> c) {
  std::sort(c.begin(), c.end(), [](const Cell& a, const Cell& b) { return a.j != b.j ? a.j < b.j : a.i < b.i; });
  return c;
}

class SharedExpected : public ::testing::TestWithParam<RunFile> {};

TEST_P(SharedExpected, ProgramGivesTheIndependentResults) {
  const RunFile& r = GetParam();
  const fs::path data = shared_data_dir();
  if (data.empty() || r.case_name.empty()) GTEST_SKIP() << "no shared contour data on this machine";
  const fs::path expected = data / r.case_name / "expected" / r.run_file;
  ASSERT_TRUE(fs::exists(expected)) << expected;

  ScratchDir dir;
  fs::copy_file(data / r.case_name / "contours.txt", dir / "contours.txt");
  fs::copy_file(data / r.case_name / r.run_file, dir / "fort.10");
  std::string out_name;
  {
    std::ifstream f(dir / "fort.10");
    std::getline(f, out_name);
    std::getline(f, out_name);
  }
  while (!out_name.empty() && (out_name.back() == ' ' || out_name.back() == '\r')) out_name.pop_back();
  const bool inside = r.layout == "A";
  const Variant& v = inside ? inside_variant : outside_variant;
  if (!inside && out_name.size() >= 2 && out_name.front() == '\'') out_name = out_name.substr(1, out_name.size() - 2);

  auto run = make_run();
  run->algorithm = r.algorithm;
  run->point_test = r.point_test;
  int status = 0;
  std::string out;
  {
    WorkingDir wd(dir.path());
    ::testing::internal::CaptureStdout();
    status = run_program(v, *run);
    out = ::testing::internal::GetCapturedStdout();
  }
  EXPECT_EQ(std::to_string(status) + "\n", read_file(expected / "exit_status.txt"));
  EXPECT_EQ(out, read_file(expected / "stdout.txt"));
  if (fs::exists(expected / "labels.txt")) {
    EXPECT_EQ(labels_text(*run), read_file(expected / "labels.txt"));
  }
  if (inside) {
    const auto want = expected_cells(expected / "streamer_cells.tsv");
    EXPECT_EQ(sorted(data_file_cells(dir / out_name, v.nx, v.ny)), sorted(want));
  } else {
    EXPECT_EQ(text_or_empty(dir / out_name), read_file(expected / "cells.txt"));
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, SharedExpected, ::testing::ValuesIn(run_files()), [](const auto& info) {
  std::string name = info.param.case_name.empty() ? "NoData" : info.param.case_name + "_" + info.param.run_file;
  if (info.param.algorithm == Algorithm::reference) name += "_plain";
  if (info.param.point_test == PointTest::exact) name += "_exact";
  for (char& c : name) {
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  }
  return name;
});

}  // namespace
}  // namespace tonguescan::testing
