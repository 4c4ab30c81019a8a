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
    const CommandResult r = tonguescan(
        batch_dir.path(), std::string("batch --point-test exact --jobs 3 --sense ") + (inside ? "in" : "out") + " manifest");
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
      const CommandResult r = tonguescan(
          cmd_dir.path(), std::string("run --point-test exact --level ") + std::to_string(run.level) + " --sense " +
                              (inside ? "in" : "out") + " --contours " + run.contour + " --output " + run.output +
                              " --hem " + run.hem);
      EXPECT_EQ(r.out, expected);
      EXPECT_EQ(r.status, 0);
    }
    EXPECT_EQ(differences(snapshot(cmd_dir.path()), snapshot(loop_dir.path())), "");
  }
}

TEST(PointTestOption, AnUnknownValueIsAUsageError) {
  ScratchDir dir;
  for (const std::string command : {"run --sense in --contours c --output o --hem nh --level 1",
                                    "batch --sense in manifest",
                                    "climatology --field f.nc --var pv --threshold 2 --sense in --output o.nc"}) {
    const CommandResult r = tonguescan(dir.path(), command + " --point-test walk");
    EXPECT_EQ(r.status, 64) << command;
    EXPECT_NE(r.err.find("--point-test"), std::string::npos) << r.err;
  }
}

}  // namespace
}  // namespace tonguescan::testing
