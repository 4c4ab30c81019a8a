// batch against the witness: the sequential loop of the real programs, one
// process and one fort.10 per run. Standard output and every file must be
// the same bytes, whatever the number of jobs.
#include <gtest/gtest.h>

#include <string>

#include "cli/cli_support.hpp"
#include "support/scratch_dir.hpp"

namespace tonguescan::testing {
namespace {

struct IdentityCase {
  bool inside;
  int jobs;
};
// Failure messages and test lists name the case, not its bytes.
void PrintTo(const IdentityCase& c, std::ostream* os) {
  *os << (c.inside ? "in" : "out") << " with " << c.jobs << " jobs";
}

class BatchIdentity : public ::testing::TestWithParam<IdentityCase> {};

TEST_P(BatchIdentity, EqualsTheLoopOfSinglePrograms) {
  const auto [inside, jobs] = GetParam();
  ScratchDir loop_dir, batch_dir;
  const auto runs = mixed_runs(loop_dir.path(), inside);
  copy_dir(loop_dir.path(), batch_dir.path());
  // A malformed line in the manifest is a failed run of the batch only.
  batch_dir.write("manifest", manifest_text(runs, {"", "", "c.txt\tonly three\tfields"}));

  const std::string expected_out = run_loop(loop_dir.path(), inside, runs);
  const CommandResult r = tonguescan(batch_dir.path(), std::string("batch --sense ") + (inside ? "in" : "out") +
                                                           " --jobs " + std::to_string(jobs) + " manifest");
  EXPECT_EQ(r.out, expected_out);
  EXPECT_EQ(snapshot(batch_dir.path()), snapshot(loop_dir.path()));

  // Failed runs: the missing contour file (1), the output in a missing
  // directory (2), the malformed line (1); the status is the largest.
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("manifest line 9: failed (status 1): tonguescan_"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("manifest line 10: failed (status 2):"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("manifest line 8: failed (status 1): malformed manifest line"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find(" 3 failed, "), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("runs/s, ETA"), std::string::npos) << "progress line without a terminal: " << r.err;
}

INSTANTIATE_TEST_SUITE_P(Jobs, BatchIdentity,
                         ::testing::Values(IdentityCase{false, 1}, IdentityCase{false, 3}, IdentityCase{false, 8},
                                           IdentityCase{true, 1}, IdentityCase{true, 3}, IdentityCase{true, 8}),
                         [](const auto& info) {
                           return std::string(info.param.inside ? "in" : "out") + "_jobs" +
                                  std::to_string(info.param.jobs);
                         });

// One run of the command against one run of the program.
TEST(RunCommand, EqualsTheProgram) {
  for (const bool inside : {false, true}) {
    SCOPED_TRACE(inside ? "in" : "out");
    ScratchDir loop_dir, cmd_dir;
    const auto runs = mixed_runs(loop_dir.path(), inside);
    copy_dir(loop_dir.path(), cmd_dir.path());
    for (const ManifestRun& run : {runs[0], runs[1], runs[3], runs[4]}) {
      SCOPED_TRACE(run.contour + " " + run.output + " " + run.hem);
      ScratchDir fresh_loop, fresh_cmd;
      const std::string expected = run_loop(loop_dir.path(), inside, {run});
      const CommandResult r =
          tonguescan(cmd_dir.path(), std::string("run --level ") + std::to_string(run.level) + " --sense " +
                                         (inside ? "in" : "out") + " --contours " + run.contour + " --output " +
                                         run.output + " --hem " + run.hem);
      EXPECT_EQ(r.out, expected);
      std::string status_out;
      EXPECT_EQ(r.status, run.contour == "missing.txt" ? 1 : run.output == "no/dir/x" ? 2 : 0);
    }
    EXPECT_EQ(snapshot(cmd_dir.path()), snapshot(loop_dir.path()));
  }
}

TEST(BatchProgress, ForcedOrSilenced) {
  ScratchDir dir;
  const auto runs = mixed_runs(dir.path(), false);
  dir.write("manifest", manifest_text({runs[0], runs[2]}));
  const CommandResult forced = tonguescan(dir.path(), "batch --progress --sense out manifest");
  EXPECT_NE(forced.err.find("tonguescan: 2/2 runs, "), std::string::npos) << forced.err;
  const CommandResult quiet = tonguescan(dir.path(), "batch --quiet --sense out manifest");
  EXPECT_EQ(quiet.err.find("ETA"), std::string::npos) << quiet.err;
  EXPECT_NE(quiet.err.find("tonguescan: 2 runs, 0 failed, 1 streamers found, 150 cells marked, "), std::string::npos)
      << quiet.err;
  EXPECT_EQ(quiet.status, 0);
}

}  // namespace
}  // namespace tonguescan::testing

namespace tonguescan::testing {
namespace {

// On a terminal the progress line is rewritten in place (carriage return,
// erase to the end of the line); --quiet silences it there too. The
// terminal is a pseudo-terminal made by script(1). --progress makes the
// line end with its final count however fast the batch runs (without it a
// batch done within the first quarter of a second shows none).
TEST(BatchProgress, OnATerminal) {
  if (run_command("command -v script >/dev/null") != 0) GTEST_SKIP() << "script(1) is not installed";
  ScratchDir dir;
  auto runs = mixed_runs(dir.path(), false);
  std::vector<ManifestRun> many;
  for (int k = 0; k < 4; ++k) many.insert(many.end(), runs.begin(), runs.end());
  dir.write("manifest", manifest_text(many));
  for (const bool quiet : {false, true}) {
    SCOPED_TRACE(quiet ? "quiet" : "not quiet");
    std::string out;
    run_command("cd " + dir.path().string() + " && script -qec '" + TONGUESCAN_EXE + " batch --jobs 1 --sense out" +
                    (quiet ? " --quiet" : " --progress") + " manifest >/dev/null' /dev/null",
                &out);
    EXPECT_EQ(out.find("\rtonguescan: ") != std::string::npos, !quiet) << out;
    EXPECT_EQ(out.find(" runs/s, ETA ") != std::string::npos, !quiet) << out;
    EXPECT_NE(out.find("tonguescan: " + std::to_string(many.size()) + " runs, "), std::string::npos) << out;
  }
}

}  // namespace
}  // namespace tonguescan::testing
