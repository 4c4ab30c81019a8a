// Every command's exit statuses and first lines, one table: the same
// condition gives the same status whatever the command (usage 64, bad input
// 1, an output or the system failing 2, stopped by a signal 128 + signal).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdio>
#include <ostream>
#include <string>

#include "cli/cli_support.hpp"
#include "support/scratch_dir.hpp"

namespace tonguescan::testing {
namespace {

// One row is one command line and what it must give. The test runs it in its own copy of a
// prepared directory, so rows don't see each other's outputs.
struct StatusCase {
  const char* name;
  // Expanded by with_field just before the command runs.
  const char* args;  // {field}: the example field
  // Empty, or the TONGUESCAN_TEST_KILL setting that stops the command at a chosen run.
  const char* env;
  int status;
  // Not looked at when program_line is set, so those `run` rows leave it empty.
  const char* first;  // the first line of standard error starts with it
  // For `run`, the programs' own line on standard output, as tonguescan_in
  // and tonguescan_out print it (standard error stays empty).
  const char* program_line = "";
};

// The example stays in the source tree and isn't copied to the scratch directory, hence the path
// from the build's macro.
std::string field() { return std::string(TONGUESCAN_SOURCE_DIR) + "/examples/field/pv_waves.nc"; }

// Replaces every {field}; 7 is the length of that placeholder. Each search starts again from the
// front, so the loop ends only because the path itself holds no {field}. Other placeholders stay:
// in "c_{time}.txt" the {time} reaches the command.
std::string with_field(std::string args) {
  for (auto at = args.find("{field}"); at != std::string::npos; at = args.find("{field}")) args.replace(at, 7, field());
  return args;
}

// Without a line end, find gives npos and the whole text is the first line.
std::string first_line(const std::string& text) { return text.substr(0, text.find('\n')); }

// The stopped rows below keep this string's c_str(), so it must be defined before the table and
// never change. It stops after the failed count, as later figures may differ between commands.
const std::string summary = "tonguescan: 1 runs, 0 failed";
// The trailing space is needed: SetUpTestSuite appends "--sense" directly.
const std::string field_options = "--field {field} --var pv --threshold 2 ";
// The test body compares the names batch_locked, climatology_locked and batch_output, so renaming
// one of these rows drops its lock or its special check. Rows that leave out program_line get the
// empty default.
const StatusCase cases[] = {
    // usage
    {"run_usage", "run --sense in --contours c.txt --output o --hem nh --level x", "", 64,
     "tonguescan: Could not convert: --level = x"},
    {"batch_usage", "batch --sense out --shard 3/2 m", "", 64, "tonguescan: --shard: \"3/2\" is not K/N"},
    {"merge_usage", "merge m", "", 64, "tonguescan: --shards"},
    {"contour_usage", "contour --field {field} --var pv --threshold nan --layout A --output c_{time}.txt", "", 64,
     "tonguescan: --threshold: \"nan\" is not a finite number"},
    {"contour_one_name_for_many_steps", "contour --field {field} --var pv --threshold 2 --layout A --output c.txt", "",
     64, "tonguescan: 4 time steps selected: --output must name one file per step"},
    {"climatology_usage",
     "climatology --field {field} --var pv --threshold 2 --sense in --format legacy --grid field --output x", "", 64,
     "tonguescan: --grid field: the legacy outputs"},
    {"events_usage", "events clim.nc --output e.nc --min-overlap 0", "", 64, "tonguescan: --min-overlap"},
    {"frequency_usage", "frequency clim.nc --by decade --output f.nc", "", 64, "tonguescan: --by: expected all"},
    // bad input
    {"run_input", "run --sense out --contours absent.txt --output o.txt --hem nh --level 1", "", 1, "",
     "tonguescan_out: cannot open contour file \"absent.txt\""},
    {"batch_input", "batch --sense out absent.manifest", "", 1, "tonguescan: cannot open manifest \"absent.manifest\""},
    {"batch_locked", "batch --quiet --sense out m", "", 1, "tonguescan: another batch is running on \"m\""},
    {"merge_input", "merge --shards 2 m", "", 1, "tonguescan: shard 1 of 2 is not complete"},
    {"contour_input", "contour --field absent.nc --var pv --threshold 2 --layout A --output c_{time}.txt", "", 1,
     "tonguescan: absent.nc: variable pv: cannot be read as netCDF"},
    {"climatology_input", "climatology --field {field} --var absent --threshold 2 --sense in --output out.nc", "", 1,
     "tonguescan: "},
    {"climatology_locked", "climatology --quiet --field {field} --var pv --threshold 2 --sense in --output locked.nc",
     "", 1, "tonguescan: another climatology is running on \"locked.nc\""},
    // An earlier attempt's journal of other work: another --metrics table,
    // another threshold.
    {"batch_foreign_journal", "batch --quiet --resume --sense out --metrics x.csv done", "", 1,
     "tonguescan: journal \"done.journal\" belongs to another manifest"},
    {"climatology_foreign_journal",
     "climatology --quiet --resume --field {field} --var pv --threshold 3 --sense in --output stopped.nc", "", 1,
     "tonguescan: journal \"stopped.nc.journal\" belongs to another climatology"},
    // An output name longer than the program takes, as in a run of it.
    {"climatology_name_too_long",
     "climatology --quiet --field {field} --var pv --threshold 2 --sense out --format legacy --output "
     "a_directory_whose_name_is_far_too_long_for_the_eighty_characters_of_the_program",
     "", 1, "tonguescan: a_directory_whose_name_is_far_too_long"},
    {"run_name_too_long",
     "run --sense out --contours c.txt --hem nh --level 320 --output "
     "a_directory_whose_name_is_far_too_long_for_the_eighty_characters_of_the_program/cells_nh320.txt",
     "", 1, "", "tonguescan_out: output file name is longer than 80 characters"},
    {"events_input", "events absent.nc --output e.nc", "", 1, "tonguescan: absent.nc: not a readable netCDF file"},
    {"frequency_input", "frequency absent.nc --by all --output f.nc", "", 1,
     "tonguescan: absent.nc: not a readable netCDF file"},
    // an output that cannot be written
    {"run_output", "run --sense out --contours c.txt --output absent/o.txt --hem nh --level 320", "", 2, "",
     "tonguescan_out: cannot open output file \"absent/o.txt\""},
    {"batch_output", "batch --quiet --sense out bad_output", "", 2, "tonguescan: bad_output line 1: failed (status 2)"},
    {"contour_output", "contour --field {field} --var pv --threshold 2 --layout A --output absent/c_{time}.txt", "", 2,
     "tonguescan: absent/c_2021011600.txt: cannot be written"},
    {"climatology_output", "climatology --quiet --field {field} --var pv --threshold 2 --sense in --output absent/c.nc",
     "", 2, "tonguescan: cannot open journal \"absent/c.nc.journal\""},
    {"events_output", "events clim.nc --output e.nc --table absent/e.csv --quiet", "", 2,
     "tonguescan: absent/e.csv: cannot be written"},
    {"frequency_output", "frequency clim.nc --by all --output absent/f.nc --quiet", "", 2,
     "tonguescan: absent/f.nc: cannot be written"},
    // stopped by a signal: the summary, then how to finish
    {"batch_stopped", "batch --quiet --sense out three", "TONGUESCAN_TEST_KILL=signal:0", 128 + SIGTERM,
     summary.c_str()},
    {"climatology_stopped", "climatology --quiet --field {field} --var pv --threshold 2 --sense in --output s.nc",
     "TONGUESCAN_TEST_KILL=signal:0", 128 + SIGTERM, summary.c_str()},
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// StatusCase.
void PrintTo(const StatusCase& c, std::ostream* os) { *os << c.name; }

// The directory is prepared once for the whole suite, because that takes three real commands;
// tests only copy from it.
class Statuses : public ::testing::TestWithParam<StatusCase> {
 protected:
  // Leaves the files that rows take as given: manifests, a finished climatology, and the journals
  // of a finished batch and of a stopped climatology.
  static void SetUpTestSuite() {
    dir_ = new ScratchDir;
    const auto runs = mixed_runs(dir_->path(), false);
    dir_->write("m", manifest_text({runs[0]}));
    // The directory "absent" is never made, so this run fails on its output (status 2), not on its
    // input.
    dir_->write("bad_output", "c.txt\tabsent/cells.txt\tnh\t320\n");
    // Three runs, so that a stop after run 0 leaves work undone; after the last run there would be
    // nothing to stop.
    dir_->write("three", manifest_text({runs[0], runs[0], runs[0]}));
    // The input of the events and frequency rows.
    const CommandResult clim =
        tonguescan(dir_->path(), with_field("climatology --quiet " + field_options + "--sense in --output clim.nc"));
    ASSERT_EQ(clim.status, 0) << clim.err;
    // Run without --metrics, so done.journal doesn't match when batch_foreign_journal resumes with
    // --metrics x.csv.
    dir_->write("done", manifest_text({runs[0]}));
    const CommandResult done = tonguescan(dir_->path(), "batch --quiet --sense out done");
    ASSERT_EQ(done.status, 0) << done.err;
    // Its journal is of threshold 2; climatology_foreign_journal resumes it with 3 and must be
    // refused.
    const CommandResult stopped =
        tonguescan(dir_->path(), with_field("climatology --quiet " + field_options + "--sense in --output stopped.nc"),
                   "TONGUESCAN_TEST_KILL=signal:0");
    ASSERT_EQ(stopped.status, 128 + SIGTERM) << stopped.err;
  }
  static void TearDownTestSuite() {
    delete dir_;
    // The suite's set-up may run again, as with --gtest_repeat, and then makes a new directory.
    dir_ = nullptr;
  }
  static ScratchDir* dir_;
};
ScratchDir* Statuses::dir_ = nullptr;

TEST_P(Statuses, SameConditionSameStatusAndOneClearFirstLine) {
  const StatusCase& c = GetParam();
  const std::string name = c.name;
  ScratchDir work;
  copy_dir(dir_->path(), work.path());
  // A running batch or climatology holds the journal of its output.
  const std::string held = name == "batch_locked"         ? "m.journal"
                           : name == "climatology_locked" ? "locked.nc.journal"
                                                          : "";
  int fd = -1;
  if (!held.empty()) {
    // O_CREAT because the set-up never ran these outputs, so neither journal is there yet.
    fd = ::open((work.path() / held).c_str(), O_RDWR | O_CREAT, 0666);
    ASSERT_GE(fd, 0);
    // flock belongs to this open file, so the command's own open of the journal meets a lock it
    // can't take.
    ASSERT_EQ(::flock(fd, LOCK_EX), 0);
  }
  const CommandResult r = tonguescan(work.path(), with_field(c.args), c.env);
  // Closing releases the lock, so it must wait until the command has ended.
  if (fd >= 0) ::close(fd);
  EXPECT_EQ(r.status, c.status) << r.err;
  if (*c.program_line != '\0') {
    EXPECT_EQ(r.err, "");
    // The added line end lets the first line of the output match too. The space is the one the
    // programs print before their text, so the message must begin a line.
    EXPECT_NE(("\n" + r.out).find(std::string("\n ") + c.program_line), std::string::npos) << r.out;
    return;
  }
  // rfind from position 0 can match only there, which makes this a test of the prefix.
  EXPECT_EQ(first_line(r.err).rfind(c.first, 0), 0u) << r.err;
  // Standard error is a line or two, never a trace: one line for an error;
  // a batch's failed run and the summary; the summary and how to finish
  // for a stop.
  const std::string rest = r.err.substr(r.err.find('\n') + 1);
  // If standard error had no line end, npos + 1 wraps to 0 and rest is the whole text, so an
  // unfinished error line fails the last check. Only the stopped rows expect a status above 128
  // (128 + 15 = 143 on Linux); the others end at 64.
  if (name == "batch_output")
    EXPECT_EQ(first_line(rest).rfind("tonguescan: 1 runs, 1 failed", 0), 0u) << r.err;
  else if (c.status > 128)
    EXPECT_EQ(rest.rfind("tonguescan: stopped by SIGTERM after 1 of ", 0), 0u) << r.err;
  else
    EXPECT_EQ(rest, "") << r.err;
}

// The row's name becomes part of the test's name, so it must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(EveryCommand, Statuses, ::testing::ValuesIn(cases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tonguescan::testing
