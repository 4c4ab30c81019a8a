/*
 * Runs the detection on a circle at 60N with one six-degree-wide tongue and counts the streamers
 * found. The inside variant gets a tongue towards the equator, the outside variant one towards the
 * pole. Labels number the streamers, so the highest label is the count.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "driver/contour_builder.hpp"
#include "driver/labels.hpp"
#include "driver/search.hpp"

namespace tonguescan::testing {
namespace {

int streamer_count(const Run& run) {
  int highest = 0;
  for (int k = 1; k <= run.m; ++k) highest = std::max(highest, run.contour.label[k]);
  return highest;
}

TEST(Detection, EquatorwardTongueOfTheInsideIsOneStreamerOfTonguescanIn) {
  auto run = make_run();
  load_points(*run, circle_with_tongue(60.0f, 0.0f, 6.0f, 30.0f));
  detect_and_grid(inside_variant, *run);
  EXPECT_EQ(streamer_count(*run), 1);
  for (int k = 1; k <= run->m; ++k) {
    if (run->contour.label[k] != 0) {
      // Points are 0.5 degrees apart, so -0.5 admits the circle point just before the corner at 0.
      EXPECT_GE(run->contour.s_lon[k], -0.5f) << k;
      EXPECT_LE(run->contour.s_lon[k], 6.0f) << k;
    }
  }
}

TEST(Detection, PolewardTongueOfTheOutsideIsOneStreamerOfTonguescanOut) {
  auto run = make_run();
  load_points(*run, circle_with_tongue(60.0f, 0.0f, 6.0f, 85.0f));
  detect_and_grid(outside_variant, *run);
  EXPECT_EQ(streamer_count(*run), 1);
}

}  // namespace
}  // namespace tonguescan::testing
