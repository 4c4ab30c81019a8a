// The exact search's passing over blocks of partners: wherever a block's
// chords are given one flag at a sample, each chord's own exact test at that
// sample agrees, for blocks of every size, on contours with thin tongues in
// both hemispheres and orders; and both flags are proved often enough that
// the search gains by it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "driver/contour_builder.hpp"
#include "driver/search.hpp"
#include "geometry/exact_winding.hpp"
#include "geometry/inout.hpp"

namespace tonguescan::testing {
namespace {

// A wavy latitude circle with thin tongues reaching both ways, a point
// every `step` degrees of longitude.
std::vector<LonLat> tongued_circle(float step, bool southern, bool reversed) {
  std::vector<LonLat> pts;
  for (float lon = -180.0f; lon < 180.0f; lon += step) {
    double lat = 55.0 + 4.0 * std::sin(5.0 * lon * M_PI / 180.0);
    for (const double centre : {-120.0, -30.0, 40.0, 130.0}) {
      const double d = std::remainder(lon - centre, 360.0);
      lat += (centre > 0 ? 25.0 : -22.0) * std::exp(-std::pow(d / 1.5, 8));
    }
    pts.emplace_back(lon, static_cast<float>(southern ? -lat : lat));
  }
  if (reversed) std::reverse(pts.begin(), pts.end());
  return pts;
}

TEST(BlockSkip, ABlocksFlagIsEveryChordsFlag) {
  int proved_inside = 0, proved_outside = 0, unproved = 0;
  for (const bool southern : {false, true}) {
    for (const bool reversed : {false, true}) {
      auto run = make_run();
      load_points(*run, tongued_circle(0.1f, southern, reversed));
      run->point_test = PointTest::exact;
      prepare_partner_scan(*run);
      ASSERT_TRUE(run->free_cells.usable());
      const ContourArrays& c = run->contour;
      const int m = run->m;
      for (int i = m + 1; i < 2 * m; i += 263) {
        for (int level = 0; level < Run::box_levels; ++level) {
          const int size = Run::block_sizes[static_cast<std::size_t>(level)];
          // Blocks from the start's copy to the third one, as the search
          // reaches them.
          for (int b = (i - 1) / size; (b + 1) * size <= 3 * m; b += 3) {
            for (const int sample : {1, 6, 11, 20}) {
              const int flag =
                  block_sample_flag(*run, i, run->box[static_cast<std::size_t>(Run::box_start[level] + b)], sample);
              if (flag < 0) {
                ++unproved;
                continue;
              }
              (flag == 1 ? proved_inside : proved_outside) += 1;
              for (int j = b * size + 1; j <= (b + 1) * size; ++j) {
                float px, py;
                chord_sample(c.x[i], c.y[i], c.x[j], c.y[j], sample, px, py);
                int own = -1;
                check_point_inout_exact(own, px, py, c.x.data(), c.y.data(), m, run->maxseg);
                ASSERT_EQ(own, flag) << "start " << i << " entry " << j << " block size " << size << " sample "
                                     << sample << (southern ? " south" : " north") << (reversed ? " reversed" : "");
              }
            }
          }
        }
      }
    }
  }
  EXPECT_GT(proved_inside, 1000);
  EXPECT_GT(proved_outside, 1000);
  EXPECT_GT(unproved, 1000);
}

TEST(BlockSkip, NoBlockIsProvedWithTheLegacyTestOrWithoutAnOrdinaryContour) {
  auto run = make_run();
  load_points(*run, tongued_circle(0.5f, false, false));
  run->point_test = PointTest::legacy;
  prepare_partner_scan(*run);
  const int i = run->m + 1;
  for (int b = 0; b < 20; ++b)
    EXPECT_EQ(block_sample_flag(*run, i, run->box[static_cast<std::size_t>(Run::box_start[2] + b)], 10), -1);
  // A coordinate beyond the ordinary bound: no raster, no block proved, the
  // chords go one by one.
  auto odd = make_run();
  auto pts = tongued_circle(0.5f, false, false);
  pts[5].second = 5e6f;
  load_points(*odd, pts);
  odd->point_test = PointTest::exact;
  prepare_partner_scan(*odd);
  EXPECT_FALSE(odd->free_cells.usable());
  for (int b = 0; b < 20; ++b)
    EXPECT_EQ(block_sample_flag(*odd, odd->m + 1, odd->box[static_cast<std::size_t>(Run::box_start[2] + b)], 10), -1);
}

}  // namespace
}  // namespace tonguescan::testing
