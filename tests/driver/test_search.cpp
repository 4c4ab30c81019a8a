#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "driver/contour_builder.hpp"
#include "driver/search.hpp"
#include "geometry/geometry.hpp"

namespace tonguescan::testing {
namespace {

// Puts entry k at the polar-plane point (x, y), at dist_km along the contour
// and at latitude lat on the meridian 0.
void place(Run& run, int k, float x, float y, float dist_km, float lat) {
  run.contour.x[k] = x;
  run.contour.y[k] = y;
  run.contour.dist[k] = dist_km;
  run.contour.s_lon[k] = 0.0f;
  run.contour.s_lat[k] = lat;
}

// The latitudes on the meridian 0 closest to 1500 km from the equator on
// either side. With single-precision acosf no float g gives 6370 acos(g) of
// exactly 1500, so the strict bound shows on the neighbouring values.
std::pair<float, float> latitudes_around_1500_km() {
  float below = 0.0f, above = 0.0f;
  for (float lat = 13.40f; lat < 13.60f && above == 0.0f; lat = std::nextafter(lat, 20.0f)) {
    const float d = sdis(0.0f, 0.0f, 0.0f, lat);
    if (d < 1500.0f) below = lat;
    if (d >= 1500.0f) above = lat;
  }
  return {below, above};
}

TEST(PartnerScan, BaseMustBeShorterThan1500Km) {
  const auto [below, above] = latitudes_around_1500_km();
  ASSERT_GT(below, 0.0f);
  ASSERT_GT(above, below);
  auto run = square_run();
  place(*run, 6, 0, 0, 0.0f, 0.0f);
  for (int k = 7; k <= 14; ++k) place(*run, k, 1, 1, 99999.0f, 0.0f);
  for (Algorithm a : {Algorithm::reference, Algorithm::fast}) {
    run->algorithm = a;
    place(*run, 7, 1, 1, 3000.0f, above);
    prepare_partner_scan(*run);
    EXPECT_EQ(find_partner(inside_variant, *run, 6), -1);
    run->contour.s_lat[7] = below;
    prepare_partner_scan(*run);
    EXPECT_EQ(find_partner(inside_variant, *run, 6), 7);
  }
}

TEST(PartnerScan, LastEntryOfTheTripledContourIsNeverAPartner) {
  auto run = square_run();
  place(*run, 6, 0, 0, 0.0f, 0.0f);
  for (int k = 7; k <= 14; ++k) place(*run, k, 1, 1, 100.0f, 0.0f);
  place(*run, 15, 1, 1, 3000.0f, 0.0f);
  for (Algorithm a : {Algorithm::reference, Algorithm::fast}) {
    run->algorithm = a;
    prepare_partner_scan(*run);
    EXPECT_EQ(find_partner(inside_variant, *run, 6), -1);
  }
}

TEST(PartnerScan, EmptyContourEndsAtOnce) {
  auto run = make_run();
  load_points(*run, {});
  EXPECT_EQ(run->m, 1);
  search_streamers(inside_variant, *run);
  for (int k = 1; k <= 3; ++k) EXPECT_EQ(run->contour.label[k], 0);
}

// A candidate that no move changes: the direction vectors at both ends stand
// at right angles to the chord (inward moves need 20 degrees or less), and
// the labels beyond both ends block the outward moves.
std::unique_ptr<Run> still_candidate(float along_km, float base_lat) {
  auto run = square_run();
  const int a = 8, b = 11;
  place(*run, a - 1, 0, -1, 0.0f, 0.0f);
  place(*run, a, 0, 0, 0.0f, 0.0f);
  place(*run, a + 1, 0, 1, 0.0f, 0.0f);
  place(*run, b - 1, 5, -1, 0.0f, 0.0f);
  place(*run, b, 5, 0, along_km, base_lat);
  place(*run, b + 1, 5, 1, 0.0f, 0.0f);
  run->contour.label[b + 1] = 1;
  run->contour.label[a - 1] = 1;
  return run;
}

TEST(Refinement, AcceptedWhenAlongIsExactlyTwiceTheBase) {
  const float base = sdis(0.0f, 0.0f, 0.0f, 3.0f);
  struct Case {
    float along;
    bool kept;
  } cases[] = {{2.0f * base, true}, {std::nextafter(2.0f * base, 0.0f), false}, {3.0f * base, true}};
  for (const Case& c : cases) {
    auto run = still_candidate(c.along, 3.0f);
    int a = 8, b = 11;
    EXPECT_EQ(refine_base(inside_variant, *run, a, b), 1);
    EXPECT_EQ(a, 8);
    EXPECT_EQ(b, 11);
    for (int k = 8; k <= 11; ++k) EXPECT_EQ(run->contour.label[k], c.kept ? 1 : 0) << "along " << c.along;
  }
}

TEST(Refinement, StartOscillatingBetweenMovesAAndDEndsAtThePassBound) {
  // At the corner where a tongue leaves the circle, move A steps the start
  // onto the corner and move D, whose direction vector is centred on the old
  // start, takes it back: every pass moves, and only the bound ends it.
  auto run = make_run();
  const auto pts = circle_with_tongue(60.0f, 0.0f, 6.0f, 30.0f);
  load_points(*run, pts);
  const int m = run->m;
  auto index_of = [&](float lon, float lat) {
    for (int k = m + 1; k <= 2 * m; ++k) {
      if (run->contour.s_lon[k] == lon && run->contour.s_lat[k] == lat) return k;
    }
    return -1;
  };
  int a = index_of(-0.5f, 60.0f);
  int b = index_of(6.0f, 60.0f);
  ASSERT_GT(a, 0);
  ASSERT_GT(b, a);
  const int a0 = a, b0 = b;
  EXPECT_EQ(refine_base(inside_variant, *run, a, b), 201);
  EXPECT_EQ(a, a0);
  EXPECT_EQ(b, b0);
  EXPECT_EQ(run->contour.label[a], 1);
}

TEST(Refinement, MovesBeyondTheArraysAreBlocked) {
  // The largest contour: 3m = 99999 of the 100000 entries. Moves C and D read
  // two entries beyond the candidate's ends; entry 100000 is the zero entry
  // the arrays hold, entry 100001 and entry 0 do not exist and block the move.
  auto run = make_run();
  std::vector<LonLat> pts;
  for (int k = 0; k < max_points; ++k) pts.emplace_back(-180.0f + 360.0f * k / max_points, 60.0f);
  load_points(*run, pts);
  ASSERT_EQ(3 * run->m, 99999);
  for (Algorithm alg : {Algorithm::reference, Algorithm::fast}) {
    run->algorithm = alg;
    struct Case {
      int a, b;
    } cases[] = {{99990, 99998}, {99990, 99999}, {1, 40}, {2, 40}};
    for (const Case& c : cases) {
      for (int k = 1; k <= contour_capacity; ++k) run->contour.label[k] = 0;
      int a = c.a, b = c.b;
      const int passes = refine_base(inside_variant, *run, a, b);
      EXPECT_GE(passes, 1);
      EXPECT_LE(passes, 201);
      EXPECT_GE(a, 1);
      EXPECT_LE(b, contour_capacity);
    }
  }
}

}  // namespace
}  // namespace tonguescan::testing
