// streamer_to_grid alone, on the polar contours of a field shaped like a
// 0.25-degree reanalysis (bench/synthetic_field.hpp, both hemispheres, 16
// time steps), labelled by the detection of either program and gridded on
// that program's grid: the plain walk against the fast path at each of its
// vector widths.
//
//   gridding/<sense>/<path>   time per contour; counters: contours, labelled
//                             points and marked cells per contour
//
// The target: the fast path at least 2x the plain walk on the outside
// program's 0.5-degree grid. Counters make a change of result visible.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "bench/synthetic_field.hpp"
#include "climatology/in_memory_detection.hpp"
#include "driver/detection.hpp"
#include "driver/flow.hpp"
#include "extraction/contour_records.hpp"
#include "extraction/marching_squares.hpp"
#include "extraction/selection.hpp"
#include "gridding/streamer_to_grid.hpp"

namespace {

using namespace tonguescan;

// One contour as streamer_to_grid receives it in the run.
struct Labelled {
  std::vector<float> lon, lat, x, y;
  std::vector<int> label;
  int m = 0;
};

std::vector<Labelled> labelled_contours(const Variant& v) {
  extraction::LonLatGrid g = bench::global_grid(1440, 721);
  extraction::HorizontalField f;
  f.grid = &g;
  auto run = std::make_unique<Run>();
  std::vector<Labelled> out;
  for (int step = 0; step < 16; ++step) {
    bench::breaking_waves(g, 7.0 * step, f.values);
    for (auto hem : {extraction::Hemisphere::north, extraction::Hemisphere::south}) {
      auto line = extraction::polar_contour(f, 0.0, hem);
      if (!line) continue;
      extraction::RecordHeader header;
      header.hem_code = extraction::hem_code(hem);
      header.level = 330;
      const extraction::ExtractedContour c{header, extraction::printed_contour(*line)};
      // The labels as the gridding sees them: the detection's, with the
      // southern latitudes restored (detect_and_grid's steps before it).
      climatology::detect_in_memory(v, c, *run);
      Labelled l;
      l.m = run->m;
      const ContourArrays& a = run->contour;
      const auto n1 = static_cast<std::ptrdiff_t>(run->m) + 1;
      l.lon.assign(a.s_lon.begin(), a.s_lon.begin() + n1);
      l.lat.assign(a.s_lat.begin(), a.s_lat.begin() + n1);
      if (run->southern)
        for (int k = 1; k <= run->m; ++k)
          l.lat[static_cast<std::size_t>(k)] = -fabsf(l.lat[static_cast<std::size_t>(k)]);
      l.x.assign(a.x.begin(), a.x.begin() + n1);
      l.y.assign(a.y.begin(), a.y.begin() + n1);
      l.label.assign(a.label.begin(), a.label.begin() + n1);
      out.push_back(std::move(l));
    }
  }
  return out;
}

void gridding(benchmark::State& state, const Variant* v, Algorithm algorithm, VectorWidth width) {
  static const std::vector<Labelled> in = labelled_contours(inside_variant);
  static const std::vector<Labelled> out = labelled_contours(outside_variant);
  const std::vector<Labelled>& cases = v == &inside_variant ? in : out;
  std::vector<float> grid(static_cast<std::size_t>(v->nx) * static_cast<std::size_t>(v->ny));
  std::vector<float> lat;
  const VectorWidth before = gridding_vector_width();
  if (!set_gridding_vector_width(width)) {
    state.SkipWithError("vector width not available on this processor");
    return;
  }
  std::string messages;
  const auto grid_case = [&](const Labelled& c) {
    lat = c.lat;
    messages.clear();
    streamer_to_grid(grid, -180.0f, -90.0f, v->spacing_deg, v->spacing_deg, v->nx, v->ny, c.lon.data(), lat.data(),
                     c.x.data(), c.y.data(), c.label.data(), c.m, v->band_rule, algorithm, &messages);
  };
  for (auto _ : state)
    for (const Labelled& c : cases) grid_case(c);
  double labelled = 0, marked = 0;
  for (const Labelled& c : cases) {
    grid_case(c);
    for (int k = 1; k <= c.m; ++k) labelled += c.label[static_cast<std::size_t>(k)] != 0;
    for (float cell : grid) marked += cell != 0.0f;
  }
  set_gridding_vector_width(before);
  const double n = static_cast<double>(cases.size());
  state.counters["contours"] = n;
  state.counters["labelled"] = labelled / n;
  state.counters["marked"] = marked / n;
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(cases.size()));
}

BENCHMARK_CAPTURE(gridding, out_plain, &outside_variant, Algorithm::reference, VectorWidth::scalar)
    ->Name("gridding/out/plain")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(gridding, out_scalar, &outside_variant, Algorithm::fast, VectorWidth::scalar)
    ->Name("gridding/out/fast-scalar")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(gridding, out_4, &outside_variant, Algorithm::fast, VectorWidth::four)
    ->Name("gridding/out/fast-4")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(gridding, out_8, &outside_variant, Algorithm::fast, VectorWidth::eight)
    ->Name("gridding/out/fast-8")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(gridding, in_plain, &inside_variant, Algorithm::reference, VectorWidth::scalar)
    ->Name("gridding/in/plain")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(gridding, in_4, &inside_variant, Algorithm::fast, VectorWidth::four)
    ->Name("gridding/in/fast-4")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(gridding, in_8, &inside_variant, Algorithm::fast, VectorWidth::eight)
    ->Name("gridding/in/fast-8")
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
