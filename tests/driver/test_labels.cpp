/*
 * Checks the steps that work on the labels of a contour, using small contours written out by hand.
 * A test builds its tripled contour with labelled_run, lets one or more steps change the run in
 * place, and compares entries 1 to m of the first copy. Where several steps are called, each works
 * on what the one before it left, so their order is part of what is tested.
 */
#include <gtest/gtest.h>

#include <vector>

#include "driver/contour_builder.hpp"
#include "driver/labels.hpp"

namespace tonguescan::testing {
namespace {

// A closed contour of m entries (entry m repeats entry 1) with longitudes
// 1, 2, ... so that moved entries can be recognised, tripled.
std::unique_ptr<Run> labelled_run(const std::vector<int>& labels_first, const std::vector<int>& labels_middle,
                                  const std::vector<int>& labels_third) {
  auto run = make_run();
  const int m = static_cast<int>(labels_middle.size());
  run->m = m;
  for (int k = 1; k <= m; ++k) {
    for (int copy = 0; copy < 3; ++copy) {
      const int e = copy * m + k;
      run->contour.s_lon[e] = static_cast<float>(k == m ? 1 : k);
      run->contour.s_lat[e] = 50.0f;
      run->contour.x[e] = static_cast<float>(k == m ? 1 : k);
      run->contour.y[e] = 0.0f;
    }
    run->contour.label[k] = labels_first[k - 1];
    run->contour.label[m + k] = labels_middle[k - 1];
    run->contour.label[2 * m + k] = labels_third[k - 1];
  }
  return run;
}

// Reads the first copy only; begin() + 1 skips entry 0, since the contour counts from 1. Tests
// that care about copies two and three must index the array themselves.
std::vector<int> labels(const Run& run) {
  return std::vector<int>(run.contour.label.begin() + 1, run.contour.label.begin() + 1 + run.m);
}

std::vector<float> lons(const Run& run) {
  return std::vector<float>(run.contour.s_lon.begin() + 1, run.contour.s_lon.begin() + 1 + run.m);
}

TEST(Labels, FoldCarriesEveryCopyOntoAllThree) {
  // Each copy labels a different entry (1, 3 and 5), so a fold that missed one copy would lose a
  // label.
  auto run = labelled_run({1, 0, 0, 0, 0, 0}, {0, 0, 1, 0, 0, 0}, {0, 0, 0, 0, 1, 0});
  fold_labels(*run);
  const std::vector<int> folded{1, 0, 1, 0, 1, 0};
  EXPECT_EQ(labels(*run), folded);
  for (int k = 1; k <= 6; ++k) {
    EXPECT_EQ(run->contour.label[6 + k], folded[k - 1]);
    EXPECT_EQ(run->contour.label[12 + k], folded[k - 1]);
  }
}

TEST(Labels, RotationStartsAtFirstUnlabelledEntryAndClearsTheLast) {
  // A streamer through the closing point: entries 5, 6 (= 1) and 1, 2.
  auto run = labelled_run({0, 0, 0, 0, 0, 0}, {1, 1, 0, 0, 1, 1}, {0, 0, 0, 0, 0, 0});
  fold_labels(*run);
  rotate_to_unlabelled(*run);
  // Folded labels are 1 1 0 0 1 1, so entry 3 comes first. All six entries shift cyclically, which
  // leaves the repeated longitude 1 twice in the middle instead of at the ends.
  EXPECT_EQ(lons(*run), (std::vector<float>{3, 4, 5, 1, 1, 2}));
  // The shift alone would give 0 0 1 1 1 1; the last label is then cleared.
  EXPECT_EQ(labels(*run), (std::vector<int>{0, 0, 1, 1, 1, 0}));
  number_streamers(*run);
  // The one remaining run gets number 1, so numbering changes nothing here.
  EXPECT_EQ(labels(*run), (std::vector<int>{0, 0, 1, 1, 1, 0}));
}

TEST(Labels, EverythingLabelledIsNotRotatedAndThenCleared) {
  // With no unlabelled entry to start from, the order stays and the last label is not cleared. The
  // coverage rule then removes everything, as 5/5 is above 0.8.
  auto run = labelled_run({0, 0, 0, 0, 0}, {1, 1, 1, 1, 1}, {0, 0, 0, 0, 0});
  fold_labels(*run);
  rotate_to_unlabelled(*run);
  EXPECT_EQ(lons(*run), (std::vector<float>{1, 2, 3, 4, 1}));
  EXPECT_EQ(labels(*run), (std::vector<int>{1, 1, 1, 1, 1}));
  apply_coverage_rule(*run);
  EXPECT_EQ(labels(*run), (std::vector<int>{0, 0, 0, 0, 0}));
}

TEST(Labels, CoverageRuleKeepsExactlyEightyPercent) {
  struct Case {
    std::vector<int> in;
    std::vector<int> out;
  } cases[] = {
      {{1, 1, 0, 1, 1}, {1, 1, 0, 1, 1}},                                // 4/5 is 0.8, not more
      {{1, 1, 1, 1, 1, 0, 1, 1, 1, 1}, {1, 1, 1, 1, 1, 0, 1, 1, 1, 1}},  // 9/10 > 0.8
      {{0, 1, 1, 0, 0}, {0, 1, 1, 0, 0}},
  };
  // Sets the expectation that counts for the second case: nine of ten labelled is too much, so all
  // ten go to zero.
  cases[1].out.assign(10, 0);
  for (const Case& c : cases) {
    auto run = labelled_run(c.in, c.in, c.in);
    apply_coverage_rule(*run);
    EXPECT_EQ(labels(*run), c.out);
  }
}

TEST(Labels, NumberingGivesEachMaximalRunItsNumber) {
  auto run = labelled_run({0, 1, 1, 0, 1, 0, 1, 1, 0}, {0, 1, 1, 0, 1, 0, 1, 1, 0}, {0, 1, 1, 0, 1, 0, 1, 1, 0});
  number_streamers(*run);
  // A single labelled entry counts as a run: entries 2-3, 5 and 7-8 become 1, 2 and 3.
  EXPECT_EQ(labels(*run), (std::vector<int>{0, 1, 1, 0, 2, 0, 3, 3, 0}));
}

TEST(Labels, SouthernLatitudesAreNegatedOnlyForSouthernContours) {
  for (bool southern : {false, true}) {
    auto run = labelled_run({0, 0, 0}, {0, 0, 0}, {0, 0, 0});
    // The flag alone decides the sign, as labelled_run stores 50 for both contours.
    run->southern = southern;
    restore_southern_latitudes(*run);
    for (int k = 1; k <= 3; ++k) EXPECT_EQ(run->contour.s_lat[k], southern ? -50.0f : 50.0f);
    EXPECT_EQ(run->contour.x[2], 2.0f);
  }
}

}  // namespace
}  // namespace tonguescan::testing
