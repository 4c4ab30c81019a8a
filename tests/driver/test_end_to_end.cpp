// Whole runs on hand-built contours whose streamers are known cell by cell.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <sstream>
#include <string>
#include <utility>

#include "driver/contour_builder.hpp"
#include "support/scratch_dir.hpp"

namespace tonguescan::testing {
namespace {

using Cell = std::pair<float, float>;  // lon, lat of the cell point

std::set<Cell> cells_in(float lon_w, float lon_e, float lat_s, float lat_n, float spacing) {
  std::set<Cell> cells;
  for (int i = 1; i <= 720; ++i) {
    const float lon = static_cast<float>(i - 1) * spacing - 180.0f;
    if (!(lon > lon_w && lon < lon_e)) continue;
    for (int j = 1; j <= 361; ++j) {
      const float lat = static_cast<float>(j - 1) * spacing - 90.0f;
      if (lat > lat_s && lat < lat_n) cells.insert({lon, lat});
    }
  }
  return cells;
}

std::set<Cell> marked(const Run& run, const Variant& v, float* highest = nullptr) {
  std::set<Cell> cells;
  float top = 0.0f;
  for (int j = 1; j <= v.ny; ++j) {
    for (int i = 1; i <= v.nx; ++i) {
      const float value = run.str2[(j - 1) * v.nx + (i - 1)];
      if (value != 0.0f) {
        cells.insert(
            {static_cast<float>(i - 1) * v.spacing_deg - 180.0f, static_cast<float>(j - 1) * v.spacing_deg - 90.0f});
        top = std::max(top, value);
      }
    }
  }
  if (highest != nullptr) *highest = top;
  return cells;
}

std::string contour_file(const std::vector<LonLat>& pts, const std::string& prefix, const std::string& hem) {
  std::ostringstream out;
  for (const auto& [lon, lat] : pts) out << prefix << ' ' << hem << " 320 2.0 " << lon << ' ' << lat << '\n';
  return out.str();
}

TEST(EndToEnd, InsideTongueFillsItsCellsInTonguescanIn) {
  // Base on the circle at 59.25N, tongue from 0.75E to 5.25E down to 30.75N:
  // no grid point of the 1.5-degree grid lies on its edge.
  for (bool southern : {false, true}) {
    auto run = make_run();
    auto pts = circle_with_tongue(59.25f, 0.75f, 5.25f, 30.75f);
    if (southern) {
      for (auto& p : pts) p.second = -p.second;
    }
    load_points(*run, pts);
    ::testing::internal::CaptureStdout();
    detect_and_grid(inside_variant, *run);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    float highest = 0.0f;
    const auto got = marked(*run, inside_variant, &highest);
    const auto want =
        southern ? cells_in(0.75f, 5.25f, -59.25f, -30.75f, 1.5f) : cells_in(0.75f, 5.25f, 30.75f, 59.25f, 1.5f);
    EXPECT_EQ(want.size(), 57u);
    EXPECT_EQ(got, want) << (southern ? "south" : "north");
    EXPECT_EQ(highest, 1.0f);
  }
}

TEST(EndToEnd, OutsideTongueIsListedCellByCellByTonguescanOut) {
  ScratchDir dir;
  dir.write("fort.10", "contours.txt\ncells.txt\nnh\n320\n");
  // A tongue of the outside reaching poleward from the circle at 59.75N.
  dir.write("contours.txt", contour_file(circle_with_tongue(59.75f, 0.25f, 5.75f, 84.75f), "2021 01 16 00", "nh"));
  {
    WorkingDir wd(dir.path());
    auto run = make_run();
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(run_program(outside_variant, *run), 0);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), " contours.txt nh         320\n");
  }
  std::istringstream lines(read_file(dir / "cells.txt"));
  std::set<Cell> got;
  std::string line;
  while (std::getline(lines, line)) {
    ASSERT_EQ(line.size(), 55u) << line;
    EXPECT_EQ(line.substr(0, 32), " 2021 01 16 00 nh  320      2.00");
    EXPECT_EQ(line.substr(52), " tr");
    got.insert({std::stof(line.substr(32, 10)), std::stof(line.substr(42, 10))});
  }
  // The base is the two corners, but the end point itself is not part of
  // the streamer: its polygon closes from the last labelled point,
  // (5.75E, 60.25N), to the start, and that chord lies at or above 60N from
  // 3E eastward, where it cuts off the cells of the lowest row.
  auto want = cells_in(0.25f, 5.75f, 59.75f, 84.75f, 0.5f);
  EXPECT_EQ(want.size(), 550u);
  for (float lon = 3.0f; lon < 5.75f; lon += 0.5f) want.erase({lon, 60.0f});
  EXPECT_EQ(got, want);

  // A second run appends the same lines again.
  {
    WorkingDir wd(dir.path());
    auto run = make_run();
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(run_program(outside_variant, *run), 0);
    ::testing::internal::GetCapturedStdout();
  }
  const std::string text = read_file(dir / "cells.txt");
  EXPECT_EQ(static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')), 2 * want.size());
}

TEST(EndToEnd, TonguesOfTheOtherSideAreNotFound) {
  // The inside program ignores a tongue of the outside and vice versa.
  struct Case {
    const Variant* v;
    float tip;
  } cases[] = {{&inside_variant, 84.75f}, {&outside_variant, 30.75f}};
  for (const Case& c : cases) {
    auto run = make_run();
    load_points(*run, circle_with_tongue(59.75f, 0.25f, 5.75f, c.tip));
    detect_and_grid(*c.v, *run);
    EXPECT_TRUE(marked(*run, *c.v).empty()) << c.v->program;
  }
}

}  // namespace
}  // namespace tonguescan::testing
