// Point tests on the benchmark contours, point by point: the single fast
// walk, the batched walk with and without the raster, and the raster alone
// against the plain walk, on the kinds of point the partner scan and the
// refinement ask about (chord samples, points on and just off segments,
// vertices, points anywhere near the contour).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "driver/contour_builder.hpp"
#include "driver/search.hpp"
#include "geometry/contour_index.hpp"
#include "geometry/inout.hpp"
#include "support/scratch_dir.hpp"

namespace tonguescan::testing {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> large_cases() {
  std::vector<std::string> names;
  const fs::path data = shared_data_dir();
  if (!data.empty()) {
    for (const auto& entry : fs::directory_iterator(data)) {
      const std::string name = entry.path().filename().string();
      if (fs::exists(entry.path() / "fort.10") && (name.rfind("bench_", 0) == 0 || name.rfind("coast_", 0) == 0)) {
        names.push_back(name);
      }
    }
  }
  std::sort(names.begin(), names.end());
  if (names.empty()) names.push_back("none");
  return names;
}

class LargeContourPoints : public ::testing::TestWithParam<std::string> {};

TEST_P(LargeContourPoints, EveryFastAnswerIsThePlainOne) {
  const fs::path data = shared_data_dir();
  if (data.empty()) GTEST_SKIP() << "no shared contour data on this machine";
  const std::string name = GetParam();
  const bool inside = name.size() > 3 && name.compare(name.size() - 3, 3, "_in") == 0;
  const Variant& v = inside ? inside_variant : outside_variant;
  auto run = make_run();
  {
    WorkingDir wd(data / name);
    read_run_parameters(v, *run);
    read_contour_records(v, *run);
    check_and_normalise(*run);
    build_contour(*run);
  }
  prepare_partner_scan(*run);
  const float* x = run->contour.x.data();
  const float* y = run->contour.y.data();
  const int m = run->m;
  const float maxseg = run->maxseg;

  std::mt19937 gen(7u);
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  auto entry = [&](int lo, int hi) { return lo + static_cast<int>(gen() % static_cast<unsigned>(hi - lo + 1)); };
  constexpr int points = 100000;
  std::vector<float> px, py;
  px.reserve(points);
  py.reserve(points);
  for (int q = 0; q < points; ++q) {
    const int k = entry(1, m - 1);
    const float dx = x[k + 1] - x[k], dy = y[k + 1] - y[k];
    const float t = static_cast<float>(1 + q % 20) / 21.0f;
    switch (q % 6) {
      case 0:
      case 1: {  // a chord sample to an entry up to 3000 ahead, as the scan makes them
        const int j = std::min(m, k + entry(2, 3000));
        px.push_back(t * (x[j] - x[k]) + x[k]);
        py.push_back(t * (y[j] - y[k]) + y[k]);
        break;
      }
      case 2:  // on a segment
        px.push_back(t * dx + x[k]);
        py.push_back(t * dy + y[k]);
        break;
      case 3: {  // just off a segment, 1e-8 to 1e-1 of its length
        const float off = std::pow(10.0f, -1.0f - 7.0f * unit(gen)) * (q % 12 < 6 ? 1.0f : -1.0f);
        px.push_back(x[k] + 0.5f * dx - off * dy);
        py.push_back(y[k] + 0.5f * dy + off * dx);
        break;
      }
      case 4:  // on a vertex
        px.push_back(x[k]);
        py.push_back(y[k]);
        break;
      default:  // anywhere near the contour
        px.push_back(x[k] + (2.0f * unit(gen) - 1.0f) * 3.0f);
        py.push_back(y[k] + (2.0f * unit(gen) - 1.0f) * 3.0f);
    }
  }

  int wrong_single = 0, wrong_batch = 0, wrong_indexed = 0, wrong_raster = 0, from_raster = 0;
  std::string first_wrong;
  auto note = [&](int& counter, const char* what, int q) {
    if (counter++ == 0 && first_wrong.empty()) {
      first_wrong = std::string(what) + " at (" + std::to_string(px[q]) + ", " + std::to_string(py[q]) + ")";
    }
  };
  for (int q = 0; q < points; q += point_batch) {
    const int count = std::min(point_batch, points - q);
    int batch[point_batch], indexed[point_batch];
    check_points_inout_fast(count, &px[q], &py[q], batch, x, y, m, maxseg);
    check_points_inout_fast(count, &px[q], &py[q], indexed, x, y, m, maxseg, &run->index);
    for (int k = 0; k < count; ++k) {
      int plain = -1, single = -1;
      check_point_inout(plain, px[q + k], py[q + k], x, y, m, maxseg);
      check_point_inout_fast(single, px[q + k], py[q + k], x, y, m, maxseg);
      const int raster = run->index.flag(px[q + k], py[q + k]);
      if (single != plain) note(wrong_single, "single", q + k);
      if (batch[k] != plain) note(wrong_batch, "batch", q + k);
      if (indexed[k] != plain) note(wrong_indexed, "batch with raster", q + k);
      if (raster >= 0) {
        ++from_raster;
        if (raster != plain) note(wrong_raster, "raster", q + k);
      }
    }
  }
  EXPECT_EQ(wrong_single, 0) << first_wrong;
  EXPECT_EQ(wrong_batch, 0) << first_wrong;
  EXPECT_EQ(wrong_indexed, 0) << first_wrong;
  EXPECT_EQ(wrong_raster, 0) << first_wrong;
  // The raster answers most of them (not those exactly on a segment), so
  // that its answers are compared here at all.
  EXPECT_GT(from_raster, points / 2) << name;
}

INSTANTIATE_TEST_SUITE_P(Cases, LargeContourPoints, ::testing::ValuesIn(large_cases()),
                         [](const auto& info) { return info.param; });

}  // namespace
}  // namespace tonguescan::testing
