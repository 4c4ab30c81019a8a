// The fast path against the plain algorithm: identical labels, grids,
// messages and cell lists on generated and realistic contours.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "driver/cell_list.hpp"
#include "driver/contour_builder.hpp"
#include "support/scratch_dir.hpp"

namespace tonguescan::testing {
namespace {

namespace fs = std::filesystem;

struct Outcome {
  std::vector<int> labels;
  std::vector<float> grid;
  std::string messages;
  std::string cells;
};

Outcome detect(const Run& prepared, const Variant& v, Algorithm a, PointTest t = PointTest::legacy) {
  auto run = make_run();
  *run = prepared;
  run->algorithm = a;
  run->point_test = t;
  ::testing::internal::CaptureStdout();
  detect_and_grid(v, *run);
  Outcome o;
  o.messages = ::testing::internal::GetCapturedStdout();
  o.labels.assign(run->contour.label.begin() + 1, run->contour.label.begin() + 1 + run->m);
  o.grid.assign(run->str2.begin(), run->str2.begin() + v.nx * v.ny);
  char* buf = nullptr;
  size_t size = 0;
  std::FILE* out = open_memstream(&buf, &size);
  const CellListHeader h{"2021", "01", "16", "00", "nh", 320, 2.0f};
  write_cell_list(out, h, o.grid, v.nx, v.ny, v.spacing_deg);
  std::fclose(out);
  o.cells.assign(buf, size);
  std::free(buf);
  return o;
}

// Returns the number of streamers found, after checking both paths agree.
int expect_same(const Outcome& plain, const Outcome& fast, const Variant& v, const std::string& what) {
  EXPECT_EQ(plain.labels, fast.labels) << what << " " << v.program;
  EXPECT_EQ(plain.messages, fast.messages) << what << " " << v.program;
  EXPECT_EQ(plain.cells, fast.cells) << what << " " << v.program;
  // Bit for bit, so that a -0 against a 0 would show too.
  EXPECT_EQ(0, std::memcmp(plain.grid.data(), fast.grid.data(), plain.grid.size() * sizeof(float)))
      << what << " " << v.program;
  int highest = 0;
  for (int l : plain.labels) highest = std::max(highest, l);
  return highest;
}

int expect_same(const Run& prepared, const Variant& v, const std::string& what) {
  return expect_same(detect(prepared, v, Algorithm::reference), detect(prepared, v, Algorithm::fast), v, what);
}

// The exact point test against the legacy one, both on the fast path (the
// legacy fast path equals the plain walk, as the tests above show).
int expect_exact_same(const Run& prepared, const Variant& v, const std::string& what) {
  return expect_same(detect(prepared, v, Algorithm::fast), detect(prepared, v, Algorithm::fast, PointTest::exact), v,
                     what + " (exact)");
}

// A wavy latitude circle with tongues of both senses, resampled at a chosen
// spacing in the polar plane, starting at a random longitude so that it
// crosses the date line, in either hemisphere.
std::vector<LonLat> generated_contour(unsigned seed) {
  std::mt19937 rng(seed);
  auto uni = [&](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng); };
  const double base = uni(35, 70);
  const int k1 = static_cast<int>(uni(2, 7));
  const double a1 = uni(0, 8), p1 = uni(0, 6.3);
  struct Tongue {
    double lon, width, depth;
  };
  std::vector<Tongue> tongues(static_cast<std::size_t>(uni(1, 5)));
  for (auto& t : tongues) {
    t.lon = uni(-180, 180);
    t.width = uni(0.6, 3.5);
    t.depth = (uni(0, 1) < 0.5 ? -1 : 1) * uni(8, 30);
  }
  auto lat_at = [&](double lon) {
    double lat = base + a1 * std::sin(k1 * lon * M_PI / 180 + p1);
    for (const auto& t : tongues) {
      double d = std::remainder(lon - t.lon, 360.0);
      lat += t.depth * std::exp(-std::pow(d / t.width, 4));
    }
    return std::min(88.0, std::max(2.0, lat));
  };
  const double spacing = uni(0.25, 1.0);  // degrees of colatitude in the polar plane
  const double start = uni(-180, 180);
  const bool southern = uni(0, 1) < 0.4;
  std::vector<LonLat> pts;
  double px = 0, py = 0, along = spacing;
  for (double t = 0; t < 360.0; t += 0.005) {
    const double lon = start + t, lat = lat_at(lon);
    const double r = 90 - lat, x = r * std::sin(lon * M_PI / 180), y = r * std::cos(lon * M_PI / 180);
    along += std::hypot(x - px, y - py);
    px = x;
    py = y;
    if (along < spacing) continue;
    along = 0;
    const float wrapped = static_cast<float>(std::remainder(lon, 360.0));
    const float l = wrapped >= 180.0f ? wrapped - 360.0f : wrapped;
    pts.emplace_back(l, static_cast<float>(southern ? -lat : lat));
  }
  return pts;
}

class GeneratedContours : public ::testing::TestWithParam<unsigned> {};

TEST_P(GeneratedContours, FastPathEqualsPlain) {
  int with_streamers = 0;
  const unsigned first = GetParam();
  for (unsigned seed = first; seed < first + 40; ++seed) {
    auto run = make_run();
    load_points(*run, generated_contour(seed));
    const std::string what = "seed " + std::to_string(seed) + " (" + std::to_string(run->n) + " points)";
    int found = expect_same(*run, inside_variant, what);
    found += expect_same(*run, outside_variant, what);
    if (found > 0) ++with_streamers;
  }
  // The generator is meant to make streamers; most contours should have some.
  EXPECT_GE(with_streamers, 20);
}

TEST_P(GeneratedContours, ExactPointTestEqualsLegacy) {
  const unsigned first = GetParam();
  for (unsigned seed = first; seed < first + 40; ++seed) {
    auto pts = generated_contour(seed);  // either hemisphere
    if (seed % 2 == 1) std::reverse(pts.begin(), pts.end());
    auto run = make_run();
    load_points(*run, pts);
    const std::string what = "seed " + std::to_string(seed) + (seed % 2 ? " reversed" : "");
    expect_exact_same(*run, inside_variant, what);
    expect_exact_same(*run, outside_variant, what);
  }
}

// A wiggly contour like a reanalysis one: fine structure at several scales
// and long thin filaments, some points exactly on grid meridians and
// parallels (whole degrees), some nearly doubled (one ulp apart), in either
// hemisphere and either order.
std::vector<LonLat> wiggly_contour(unsigned seed) {
  std::mt19937 rng(seed);
  auto uni = [&](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng); };
  double amp[7], phase[7];
  for (int s = 0; s < 7; ++s) {
    amp[s] = 5.0 * std::pow(0.6, s) * uni(0.3, 1.2);
    phase[s] = uni(0, 6.3);
  }
  double fil_lon[3], fil_depth[3];
  for (int f = 0; f < 3; ++f) {
    fil_lon[f] = uni(-180, 180);
    fil_depth[f] = (f % 2 ? -1 : 1) * uni(15, 30);
  }
  const double base = uni(40, 60);
  const bool southern = seed % 2 == 1, reversed = seed % 4 < 2;
  std::vector<LonLat> pts;
  const int count = static_cast<int>(uni(700, 1100));
  for (int k = 0; k < count; ++k) {
    double lon = -180.0 + 360.0 * k / count;
    double lat = base;
    for (int s = 0; s < 7; ++s) lat += amp[s] * std::sin((4 << s) * lon * M_PI / 180 + phase[s]);
    for (int f = 0; f < 3; ++f)
      lat += fil_depth[f] * std::exp(-std::pow(std::remainder(lon - fil_lon[f], 360.0) / 0.5, 8));
    lat = std::clamp(lat, 3.0, 87.0);
    if (k % 37 == 0) lon = std::round(lon);  // on a grid meridian
    if (k % 41 == 0) lat = std::round(lat);  // on a grid parallel
    const float flon = static_cast<float>(lon), flat = static_cast<float>(southern ? -lat : lat);
    pts.emplace_back(flon, flat);
    if (k % 53 == 0) pts.emplace_back(std::nextafter(flon, 200.0f), flat);  // a near-duplicate
  }
  if (reversed) std::reverse(pts.begin(), pts.end());
  return pts;
}

TEST(FastPath, WigglyContoursEqualPlain) {
  for (unsigned seed = 1; seed <= 4; ++seed) {  // both hemispheres, both orders
    auto run = make_run();
    load_points(*run, wiggly_contour(seed));
    const std::string what = "wiggly seed " + std::to_string(seed) + " (" + std::to_string(run->n) + " points)";
    expect_same(*run, inside_variant, what);
    expect_same(*run, outside_variant, what);
  }
}

TEST(ExactPointTest, WigglyContoursEqualLegacyAndTheirOwnPlainScan) {
  for (unsigned seed = 1; seed <= 4; ++seed) {  // both hemispheres, both orders
    auto run = make_run();
    load_points(*run, wiggly_contour(seed));
    const std::string what = "wiggly seed " + std::to_string(seed);
    for (const Variant* v : {&inside_variant, &outside_variant}) {
      expect_exact_same(*run, *v, what);
      // The bands against the loop over every edge, in the plain scan.
      expect_same(detect(*run, *v, Algorithm::reference, PointTest::exact),
                  detect(*run, *v, Algorithm::fast, PointTest::exact), *v, what + " exact, plain against fast");
    }
  }
}

TEST(FastPath, ExtraordinaryCoordinatesTakeThePlainPath) {
  // The reader accepts any finite number; coordinates no contour has must
  // still give the plain path's answer.
  auto pts = circle_with_tongue(59.25f, 0.75f, 5.25f, 30.75f, 2.0f);
  pts[3].second = 5e6f;
  pts[7].first = -3e7f;
  auto run = make_run();
  load_points(*run, pts);
  expect_same(*run, inside_variant, "extraordinary");
  expect_same(*run, outside_variant, "extraordinary");
  expect_exact_same(*run, inside_variant, "extraordinary");
  expect_exact_same(*run, outside_variant, "extraordinary");
}

TEST(FastPath, ContoursWithAGapOrALoneFarPointEqualPlain) {
  // One long step makes every stride of the walk short, so that the walks'
  // error bounds no longer prove their flags and the exact float sums
  // decide: a run of records missing (one step of about 20 degrees), or a
  // lone point across the pole (two steps of about 90).
  for (unsigned seed = 7; seed <= 8; ++seed) {
    for (const bool gap : {true, false}) {
      auto pts = generated_contour(seed);
      const std::size_t third = pts.size() / 3;
      if (gap) {
        pts.erase(pts.begin() + static_cast<std::ptrdiff_t>(third),
                  pts.begin() + static_cast<std::ptrdiff_t>(third + pts.size() / 18));
      } else {
        pts[third].first = pts[third].first > 0.0f ? pts[third].first - 180.0f : pts[third].first + 180.0f;
      }
      auto run = make_run();
      load_points(*run, pts);
      ASSERT_GT(run->maxseg, 4.0f);
      const std::string what = std::string(gap ? "gap" : "lone point") + " seed " + std::to_string(seed);
      expect_same(*run, inside_variant, what);
      expect_same(*run, outside_variant, what);
      expect_exact_same(*run, inside_variant, what);
      expect_exact_same(*run, outside_variant, what);
    }
  }
}

// 8 x 40 = 320 contours, in shards that run in parallel.
INSTANTIATE_TEST_SUITE_P(Seeds, GeneratedContours, ::testing::Range(1000u, 1320u, 40u));

// One case per realistic contour directory (benchmark-sized ones are
// compared by the benchmark itself), so that ctest runs them in parallel.
std::vector<std::string> shared_cases(bool with_benchmarks = false) {
  std::vector<std::string> names;
  const fs::path data = shared_data_dir();
  if (!data.empty()) {
    for (const auto& entry : fs::directory_iterator(data)) {
      const std::string name = entry.path().filename().string();
      if (fs::exists(entry.path() / "fort.10") && (with_benchmarks || name.rfind("bench_", 0) != 0)) {
        names.push_back(name);
      }
    }
  }
  std::sort(names.begin(), names.end());
  if (names.empty()) names.push_back("none");
  return names;
}

class SharedContours : public ::testing::TestWithParam<std::string> {};

// Each run file of a realistic case, read and built as the programs do.
template <typename Compare>
void for_each_run_file(const std::string& name, Compare compare) {
  const fs::path data = shared_data_dir();
  if (data.empty()) GTEST_SKIP() << "no shared contour data on this machine";
  const fs::path dir_in = data / name;
  const bool inside = name.size() > 3 && name.compare(name.size() - 3, 3, "_in") == 0;
  const Variant& v = inside ? inside_variant : outside_variant;
  for (const auto& run_file : fs::directory_iterator(dir_in)) {
    const std::string file = run_file.path().filename().string();
    if (file.rfind("fort.10", 0) != 0) continue;
    ScratchDir dir;
    fs::copy_file(run_file.path(), dir / "fort.10");
    fs::create_symlink(dir_in / "contours.txt", dir / "contours.txt");
    auto run = make_run();
    {
      WorkingDir wd(dir.path());
      read_run_parameters(v, *run);
      read_contour_records(v, *run);
      check_and_normalise(*run);
      build_contour(*run);
    }
    compare(*run, v, name + "/" + file);
  }
}

TEST_P(SharedContours, FastPathEqualsPlain) {
  for_each_run_file(GetParam(), [](const tonguescan::Run& run, const Variant& v, const std::string& what) {
    expect_same(run, v, what);
  });
}

class SharedContoursExact : public ::testing::TestWithParam<std::string> {};

// Every case, the benchmark-sized ones included.
TEST_P(SharedContoursExact, ExactPointTestEqualsLegacy) {
  for_each_run_file(GetParam(), [](const tonguescan::Run& run, const Variant& v, const std::string& what) {
    expect_exact_same(run, v, what);
  });
}

INSTANTIATE_TEST_SUITE_P(Cases, SharedContoursExact, ::testing::ValuesIn(shared_cases(true)),
                         [](const auto& info) { return info.param; });

INSTANTIATE_TEST_SUITE_P(Cases, SharedContours, ::testing::ValuesIn(shared_cases()),
                         [](const auto& info) { return info.param; });

}  // namespace
}  // namespace tonguescan::testing
