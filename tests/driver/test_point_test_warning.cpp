// The warning of the legacy point test on a contour with one long step: its
// threshold of 20 median steps, its text, and silence with the exact test.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver/contour_builder.hpp"
#include "driver/point_test_warning.hpp"

namespace tonguescan::testing {
namespace {

// A circle at 60N, a point every degree, `missing` points left out after
// 100E (one step of about missing + 1 median steps), in either hemisphere.
std::vector<LonLat> circle_with_gap(int missing, bool southern) {
  std::vector<LonLat> pts;
  for (int lon = -180; lon < 180; ++lon) {
    if (lon > 100 && lon <= 100 + missing) continue;
    pts.emplace_back(static_cast<float>(lon) + 0.5f, southern ? -60.0f : 60.0f);
  }
  return pts;
}

TEST(PointTestWarning, FromTwentyMedianStepsOnAndOnlyForTheLegacyTest) {
  for (const bool southern : {false, true}) {
    struct Case {
      int missing;
      bool warns;
    };
    // 18 left out: a step of 19 median ones; 20: of 21 (the chord is a
    // little shorter than the arc, so 19 would sit too near the limit).
    for (const Case c : {Case{0, false}, Case{18, false}, Case{20, true}, Case{90, true}}) {
      auto run = make_run();
      load_points(*run, circle_with_gap(c.missing, southern));
      const std::string line = slow_point_test_warning(*run);
      EXPECT_EQ(!line.empty(), c.warns) << c.missing << " missing, southern " << southern << ": " << line;
      if (c.warns) {
        EXPECT_EQ(line.find("the longest step, "), 0u) << line;
        EXPECT_NE(line.find(", makes the point test slow; --point-test exact gives the same results on all tested "
                            "contours in seconds"),
                  std::string::npos)
            << line;
      }
      run->point_test = PointTest::exact;
      EXPECT_EQ(slow_point_test_warning(*run), "");
    }
  }
}

}  // namespace
}  // namespace tonguescan::testing
