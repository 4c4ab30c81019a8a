// Boundaries of the search that a one-character change in the code would
// move without any other test noticing: the along-contour window, the move
// bounds at the end of the arrays, where the scan restarts after a streamer
// and where it ends, the closing step in the largest step, and the slash in
// an unquoted text.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "driver/contour_builder.hpp"
#include "driver/free_format.hpp"
#include "driver/search.hpp"
#include "geometry/constants.hpp"
#include "geometry/geometry.hpp"

namespace tonguescan::testing {
namespace {

// Entry k at the polar-plane point (x, y), dist_km along the contour, at
// latitude lat on the meridian 0 (base lengths follow from the latitudes).
void place(Run& run, int k, float x, float y, float dist_km, float lat = 0.0f) {
  run.contour.x[k] = x;
  run.contour.y[k] = y;
  run.contour.dist[k] = dist_km;
  run.contour.s_lon[k] = 0.0f;
  run.contour.s_lat[k] = lat;
}

constexpr Algorithm kBothAlgorithms[] = {Algorithm::reference, Algorithm::fast};

TEST(PartnerWindow, FromTwoThousandUpToButNotIncludingFifteenThousandKm) {
  // Start 6, one candidate 7 with a short base and a chord inside the
  // square, everything after it far beyond the window.
  struct Case {
    float along_km;
    int partner;
  } const cases[] = {{1999.99f, -1}, {2000.0f, 7}, {2100.0f, 7}, {14999.0f, 7}, {15000.0f, -1}};
  for (Algorithm algorithm : kBothAlgorithms) {
    for (const Case& c : cases) {
      SCOPED_TRACE(::testing::Message() << "along " << c.along_km << " km, fast " << (algorithm == Algorithm::fast));
      auto run = square_run();
      place(*run, 6, 0, 0, 0.0f);
      place(*run, 7, 1, 1, c.along_km);
      for (int k = 8; k <= 15; ++k) place(*run, k, 1, 1, 99999.0f);
      prepare_partner_scan(*run);
      EXPECT_EQ(find_partner(inside_variant, *run, 6, algorithm), c.partner);
    }
  }
}

// The square of square_run with 10 vertices a side (m = 41, closed), so
// that entries 42 .. 123 are free and span several blocks of the fast
// scan's bases (entries 32 b + 1 .. 32 b + 32).
std::unique_ptr<Run> square_run_of_41() {
  auto run = make_run();
  run->m = 41;
  run->maxseg = 4.0f;
  const float cx[] = {-20, 20, 20, -20, -20}, cy[] = {-20, -20, 20, 20, -20};
  for (int side = 0; side < 4; ++side) {
    for (int s = 0; s < 10; ++s) {
      const int k = 1 + 10 * side + s;
      run->contour.x[k] = cx[side] + (cx[side + 1] - cx[side]) * static_cast<float>(s) / 10.0f;
      run->contour.y[k] = cy[side] + (cy[side + 1] - cy[side]) * static_cast<float>(s) / 10.0f;
    }
  }
  run->contour.x[41] = run->contour.x[1];
  run->contour.y[41] = run->contour.y[1];
  return run;
}

// A longitude beyond the ordinary bound that sdis (in floats) puts within
// 1400 km of longitude 0 on the equator while its double unit vector lies
// between 0.6 and 2.5 rad away; *far_deg is that double direction.
float extraordinary_near_longitude(float* far_deg) {
  constexpr double rad = 3.14159265358979323846 / 180.0;
  for (float lon = 1.0e9f; lon < 2.0e9f; lon = std::nextafter(lon, 3.0e9f)) {
    const double a = std::remainder(static_cast<double>(lon) * rad, 2.0 * 3.14159265358979323846);
    if (sdis(0.0f, 0.0f, lon, 0.0f) < 1400.0f && std::fabs(a) > 0.6 && std::fabs(a) < 2.5) {
      *far_deg = static_cast<float>(a / rad);
      return lon;
    }
  }
  return 0.0f;
}

// Start 42 at the square's centre; 43..63 too near along the contour; 64,
// the top of block 1, a short base; 65..96 (block 2) long bases, which the
// fast scan passes over as a block, arriving at 64; 97.. beyond the window.
// With one entry of block 2 at a longitude outside the ordinary bound, the
// block is not passed over: sdis, which decides such an entry, finds it
// short, and as the last short base of the window it is the partner.
TEST(PartnerScan, ABlockPassedOverLeadsToTheEntryBelowItAndNoneWithAnExtraordinaryEntry) {
  float far_lon = 0.0f;
  const float odd_lon = extraordinary_near_longitude(&far_lon);
  ASSERT_NE(odd_lon, 0.0f);
  for (const bool extraordinary : {false, true}) {
    for (Algorithm algorithm : kBothAlgorithms) {
      SCOPED_TRACE(::testing::Message() << (extraordinary ? "entry 80 extraordinary" : "block 2 all long") << ", "
                                        << (algorithm == Algorithm::fast ? "fast" : "reference"));
      auto run = square_run_of_41();
      place(*run, 42, 0, 0, 0.0f);
      for (int k = 43; k <= 63; ++k) place(*run, k, 1, 1, 100.0f);
      place(*run, 64, 1, 1, 3000.0f);
      for (int k = 65; k <= 96; ++k) {
        place(*run, k, 1, 1, 3000.0f);
        run->contour.s_lon[k] = far_lon;
      }
      if (extraordinary) run->contour.s_lon[80] = odd_lon;
      for (int k = 97; k <= 123; ++k) place(*run, k, 1, 1, 99999.0f);
      prepare_partner_scan(*run);
      EXPECT_EQ(find_partner(inside_variant, *run, 42, algorithm), extraordinary ? 80 : 64);
    }
  }
}

TEST(Refinement, MoveCReachesTheLastEntryOfTheArrays) {
  // b + 2 = contour_capacity is the last entry the arrays hold: move C may
  // read it, and here it extends the base from b to b + 1. Moves A and B are
  // blocked by right angles, D by the label before a.
  const int a = contour_capacity - 10, b = contour_capacity - 2;
  for (Algorithm algorithm : kBothAlgorithms) {
    SCOPED_TRACE(algorithm == Algorithm::fast ? "fast" : "reference");
    auto run = square_run();
    prepare_partner_scan(*run);
    place(*run, a - 1, 0, -1, 0.0f);
    place(*run, a, 0, 0, 0.0f);
    place(*run, a + 1, 0, 1, 0.0f);
    place(*run, b - 1, 5, -1, 3000.0f);
    place(*run, b, 5, 0, 3000.0f);
    place(*run, b + 1, 5, 1, 3000.0f);
    place(*run, b + 2, 5, 2, 3000.0f);
    run->contour.label[a - 1] = 1;
    int first = a, last = b;
    EXPECT_EQ(refine_base(inside_variant, *run, first, last, algorithm), 2);
    EXPECT_EQ(first, a);
    EXPECT_EQ(last, b + 1);
    EXPECT_EQ(run->contour.label[b + 1], 1);
    EXPECT_EQ(run->contour.label[b + 2], 0);
  }
}

// The starts of an artificial run that have label 1 after the search.
std::vector<int> labelled(const Run& run) {
  std::vector<int> out;
  for (int k = 1; k <= contour_capacity; ++k) {
    if (run.contour.label[k] == 1) out.push_back(k);
  }
  return out;
}

TEST(StreamerSearch, RestartsTwoEntriesBeyondThePartner) {
  // Start 6 has partner 7; the scan goes on at 9. Start 8 would have found
  // partner 10 (entries 8 to 10 lie 30 degrees away, so no move reaches
  // them from the first streamer and its base stays 6 to 7).
  for (Algorithm algorithm : kBothAlgorithms) {
    SCOPED_TRACE(algorithm == Algorithm::fast ? "fast" : "reference");
    auto run = square_run();
    place(*run, 6, 0, 0, 0.0f);
    place(*run, 7, 5, 0, 3000.0f);
    place(*run, 8, 0, 5, 20000.0f, 30.0f);
    place(*run, 9, 3, 5, 22000.0f, 30.0f);
    place(*run, 10, 6, 5, 23000.0f, 30.0f);
    for (int k = 11; k <= 15; ++k) place(*run, k, 1, 1, 100000.0f);
    search_streamers(inside_variant, *run, algorithm);
    // Labels 6..7 kept, then the partner and the entry after it cleared.
    EXPECT_EQ(labelled(*run), std::vector<int>{6});
  }
}

TEST(StreamerSearch, TheLastStartIsTheEntryBefore2m) {
  // Only start 2m = 10 would find a partner (12); the scan ends before it.
  for (Algorithm algorithm : kBothAlgorithms) {
    SCOPED_TRACE(algorithm == Algorithm::fast ? "fast" : "reference");
    auto run = square_run();
    for (int k = 6; k <= 8; ++k) place(*run, k, 0, 0, 0.0f);
    place(*run, 9, 2, -2, 0.0f, 30.0f);
    place(*run, 10, 0, 0, 100000.0f);
    place(*run, 11, 2, 2, 100000.0f);
    place(*run, 12, 5, 0, 103000.0f);
    place(*run, 13, 2, -2, 200000.0f, 30.0f);
    place(*run, 14, 1, 1, 200000.0f);
    place(*run, 15, 1, 1, 200000.0f);
    search_streamers(inside_variant, *run, algorithm);
    EXPECT_EQ(labelled(*run), std::vector<int>{});
    // The same start, asked directly, has its partner: the fixture is sound.
    prepare_partner_scan(*run);
    EXPECT_EQ(find_partner(inside_variant, *run, 10, algorithm), 12);
  }
}

TEST(ContourBuild, LargestStepIncludesTheClosingStep) {
  // Points 0, 1, ..., 90 degrees east along 60 N: the step from the last
  // point back to the first spans 90 degrees and is the longest.
  auto run = make_run();
  std::vector<LonLat> pts;
  for (int lon = 0; lon <= 90; ++lon) pts.emplace_back(static_cast<float>(lon), 60.0f);
  load_points(*run, pts);
  const ContourArrays& c = run->contour;
  const int m = run->m;
  auto step = [&](int k) { return std::hypot(c.x[k + 1] - c.x[k], c.y[k + 1] - c.y[k]); };
  float longest_open = 0.0f;
  for (int k = 1; k <= m - 2; ++k) longest_open = std::max(longest_open, step(k));
  ASSERT_GT(step(m - 1), 10.0f * longest_open);
  EXPECT_FLOAT_EQ(run->maxseg, step(m - 1));
}

TEST(FreeFormat, ASlashEndsAnUnquotedTextAndTheRecord) {
  struct Case {
    const char* input;
    const char* file;
    int level;
    float lon, lat;
  } const cases[] = {
      // the fields after the slash keep what they held
      {"ab/cd nh 1 0 1 2\n", "ab", -1, -1.0f, -1.0f},
      {"ab nh 1 0 5/9\n", "ab", 1, 5.0f, -1.0f},
      // quoted, the slash is part of the text
      {"'ab/cd' nh 1 0 5 6\n", "ab/cd", 1, 5.0f, 6.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    std::string text = c.input;
    std::FILE* f = fmemopen(text.data(), text.size(), "r");
    ASSERT_NE(f, nullptr);
    FreeFormatReader reader(f, "t");
    FixedText<25> file;
    FixedText<2> hem;
    int level = -1;
    float thresh = -1.0f, lon = -1.0f, lat = -1.0f;
    const FreeField fields[] = {FreeField::of("source name", file), FreeField::of("hemisphere", hem),
                                FreeField::of("level", level),      FreeField::of("threshold", thresh),
                                FreeField::of("longitude", lon),    FreeField::of("latitude", lat)};
    EXPECT_TRUE(reader.read_record(fields));
    std::fclose(f);
    EXPECT_EQ(file.significant(), c.file);
    EXPECT_EQ(level, c.level);
    EXPECT_EQ(lon, c.lon);
    EXPECT_EQ(lat, c.lat);
  }
}

}  // namespace
}  // namespace tonguescan::testing
