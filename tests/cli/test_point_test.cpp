// --point-test exact against the programs: run and batch give the bytes of
// the loop of tonguescan_in / tonguescan_out (standard output and every
// file), and a bad value is a usage error.
#include <gtest/gtest.h>

#include <string>

#include "cli/cli_support.hpp"
#include "support/scratch_dir.hpp"

namespace tonguescan::testing {
namespace {

TEST(PointTestExact, BatchEqualsTheLoopOfPrograms) {
  for (const bool inside : {false, true}) {
    SCOPED_TRACE(inside ? "in" : "out");
    ScratchDir loop_dir, batch_dir;
    const auto runs = mixed_runs(loop_dir.path(), inside);
    copy_dir(loop_dir.path(), batch_dir.path());
    batch_dir.write("manifest", manifest_text(runs));
    const std::string expected_out = run_loop(loop_dir.path(), inside, runs);
    const CommandResult r = tonguescan(batch_dir.path(), std::string("batch --point-test exact --jobs 3 --sense ") +
                                                             (inside ? "in" : "out") + " manifest");
    EXPECT_EQ(r.out, expected_out);
    EXPECT_EQ(differences(snapshot(batch_dir.path()), snapshot(loop_dir.path())), "");
    EXPECT_EQ(r.status, 2);  // the missing directory, as in the loop
  }
}

TEST(PointTestExact, RunEqualsTheProgram) {
  for (const bool inside : {false, true}) {
    SCOPED_TRACE(inside ? "in" : "out");
    ScratchDir loop_dir, cmd_dir;
    const auto runs = mixed_runs(loop_dir.path(), inside);
    copy_dir(loop_dir.path(), cmd_dir.path());
    for (const ManifestRun& run : {runs[0], runs[1]}) {
      const std::string expected = run_loop(loop_dir.path(), inside, {run});
      const CommandResult r =
          tonguescan(cmd_dir.path(), std::string("run --point-test exact --level ") + std::to_string(run.level) +
                                         " --sense " + (inside ? "in" : "out") + " --contours " + run.contour +
                                         " --output " + run.output + " --hem " + run.hem);
      EXPECT_EQ(r.out, expected);
      EXPECT_EQ(r.status, 0);
    }
    EXPECT_EQ(differences(snapshot(cmd_dir.path()), snapshot(loop_dir.path())), "");
  }
}

// A circle at 60N, a point every degree of longitude (steps of 0.52 in the
// polar plane), with `missing` points left out after 100E: one step of about
// (missing + 1) 0.52.
std::string circle_with_gap(int missing) {
  std::string text;
  for (int lon = -180; lon < 180; ++lon) {
    if (lon > 100 && lon <= 100 + missing) continue;
    text += "2021 01 19 00 nh 320 2.0 " + std::to_string(lon) + ".5 60.0\n";
  }
  return text;
}

const char* const slow_warning =
    "tonguescan: the longest step, 13.5, makes the point test slow; --point-test exact gives the same results on all "
    "tested contours in seconds\n";

TEST(PointTestWarning, OnceWhenTheLongestStepExceedsTwentyMedianSteps) {
  ScratchDir dir;
  dir.write("gap.txt", circle_with_gap(25));    // 26 steps in one: 13.5, ratio 26
  dir.write("short.txt", circle_with_gap(15));  // ratio 16: no warning
  const std::string run = "run --sense out --hem nh --level 320 --output cells.txt --contours ";
  const CommandResult legacy = tonguescan(dir.path(), run + "gap.txt");
  EXPECT_EQ(legacy.status, 0);
  EXPECT_EQ(legacy.err, slow_warning);
  EXPECT_EQ(tonguescan(dir.path(), run + "gap.txt --point-test exact").err, "");
  EXPECT_EQ(tonguescan(dir.path(), run + "short.txt").err, "");
  // A batch says it once, whatever the number of such contours.
  dir.write("manifest", "gap.txt\ta.txt\tnh\t320\nshort.txt\tb.txt\tnh\t320\ngap.txt\tc.txt\tnh\t320\n");
  const CommandResult batch = tonguescan(dir.path(), "batch --quiet --jobs 2 --sense out manifest");
  EXPECT_EQ(batch.status, 0);
  std::size_t count = 0;
  for (std::size_t at = batch.err.find(slow_warning); at != std::string::npos;
       at = batch.err.find(slow_warning, at + 1)) {
    ++count;
  }
  EXPECT_EQ(count, 1u) << batch.err;
  const CommandResult exact = tonguescan(dir.path(), "batch --quiet --jobs 2 --point-test exact --sense out manifest");
  EXPECT_EQ(exact.err.find("longest step"), std::string::npos) << exact.err;
}

TEST(PointTestOption, AnUnknownValueIsAUsageError) {
  ScratchDir dir;
  for (const std::string command :
       {"run --sense in --contours c --output o --hem nh --level 1", "batch --sense in manifest",
        "climatology --field f.nc --var pv --threshold 2 --sense in --output o.nc"}) {
    const CommandResult r = tonguescan(dir.path(), command + " --point-test walk");
    EXPECT_EQ(r.status, 64) << command;
    EXPECT_NE(r.err.find("--point-test"), std::string::npos) << r.err;
  }
}

}  // namespace
}  // namespace tonguescan::testing
