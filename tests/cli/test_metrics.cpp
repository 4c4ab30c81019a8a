// --metrics of run, batch and merge: the streamer table appended run by run.
// The witness for a batch is the same runs made one by one with
// `tonguescan run --metrics`: the table, like every other output, must be
// the same bytes whatever the number of jobs, after an interruption and
// --resume, and after a sharded batch and merge.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "cli/cli_support.hpp"
#include "support/scratch_dir.hpp"

namespace tonguescan::testing {
namespace {

namespace fs = std::filesystem;

const char* sense_of(bool inside) { return inside ? "in" : "out"; }

std::string run_args(const ManifestRun& r, bool inside, const std::string& metrics) {
  return std::string("run --sense ") + sense_of(inside) + " --contours " + r.contour + " --output " + r.output +
         " --hem " + r.hem + " --level " + std::to_string(r.level) + " --metrics " + metrics;
}

// The witness: each run by itself, appending to one table.
void run_one_by_one(const fs::path& dir, bool inside, const std::vector<ManifestRun>& runs) {
  for (const ManifestRun& r : runs) tonguescan(dir, run_args(r, inside, "m.csv"));
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The first two fields (input, output) of each row; the table's text fields
// here hold no comma or quote.
std::set<std::string> runs_with_rows(const std::string& table) {
  std::set<std::string> runs;
  const auto lines = lines_of(table);
  for (std::size_t k = 1; k < lines.size(); ++k) {
    const std::size_t second = lines[k].find(',', lines[k].find(',') + 1);
    runs.insert(lines[k].substr(0, second));
  }
  return runs;
}

struct JobsCase {
  bool inside;
  int jobs;
};
// Failure messages and test lists name the case, not its bytes.
void PrintTo(const JobsCase& c, std::ostream* os) { *os << (c.inside ? "in" : "out") << " with " << c.jobs << " jobs"; }

class BatchMetrics : public ::testing::TestWithParam<JobsCase> {};

TEST_P(BatchMetrics, EqualTheRunsOneByOne) {
  const auto [inside, jobs] = GetParam();
  ScratchDir one_dir, batch_dir;
  auto runs = mixed_runs(one_dir.path(), inside);
  if (inside) {
    // A run that finds its streamers and fails in its output step.
    fs::create_directory(one_dir / "n.nc_cst");
    runs.insert(runs.begin() + 1, {"c.txt", "n.nc", "nh", 320});
  }
  copy_dir(one_dir.path(), batch_dir.path());
  batch_dir.write("manifest", manifest_text(runs, {"", "", "c.txt\tonly three\tfields"}));

  run_one_by_one(one_dir.path(), inside, runs);
  const CommandResult r = tonguescan(batch_dir.path(), std::string("batch --sense ") + sense_of(inside) + " --jobs " +
                                                           std::to_string(jobs) + " --metrics m.csv manifest");
  EXPECT_EQ(r.status, 2) << r.err;
  const auto files = snapshot(batch_dir.path());
  EXPECT_EQ(files, snapshot(one_dir.path()));

  const std::string table = files.at("m.csv");
  EXPECT_EQ(table.find('"'), std::string::npos);
  const auto lines = lines_of(table);
  ASSERT_GT(lines.size(), 2u);
  EXPECT_EQ(lines[0].rfind("input,output,hemisphere,level,", 0), 0u) << lines[0];
  EXPECT_EQ(table.find("\ninput,"), std::string::npos) << "header line more than once";
  // Runs that failed (missing contour file, output in a missing directory)
  // and runs without streamers add no row; both hemispheres do.
  const std::string out = inside ? "d.nc" : "list.txt";
  std::set<std::string> expected{"c.txt," + out, "s.txt," + out,
                                 std::string("s.txt,") + (inside ? "e.nc" : "other.txt")};
  if (inside) expected.insert("c.txt,f.nc");
  for (const std::string& run : runs_with_rows(table)) {
    if (run.rfind("k1.txt,", 0) == 0) continue;  // the shared case, when present
    EXPECT_TRUE(expected.count(run)) << run;
  }
  for (const std::string& run : expected) EXPECT_TRUE(runs_with_rows(table).count(run)) << run;
  for (const std::string& line : lines) {
    EXPECT_EQ(line.find("missing.txt"), std::string::npos) << line;
    EXPECT_EQ(line.find("no/dir/x"), std::string::npos) << line;
    EXPECT_EQ(line.find("n.nc"), std::string::npos) << line;
  }
}

INSTANTIATE_TEST_SUITE_P(Jobs, BatchMetrics,
                         ::testing::Values(JobsCase{false, 1}, JobsCase{false, 3}, JobsCase{false, 8},
                                           JobsCase{true, 1}, JobsCase{true, 3}, JobsCase{true, 8}),
                         [](const auto& info) {
                           return std::string(sense_of(info.param.inside)) + "_jobs" + std::to_string(info.param.jobs);
                         });

// A batch killed at each point of a run's output step, then resumed: the
// table holds each completed run's rows once, after the rows it held before
// the batch.
TEST(BatchMetrics, ResumeAfterAKillWritesEveryRowOnce) {
  ScratchDir base;
  const auto runs = mixed_runs(base.path(), false);
  base.write("manifest", manifest_text(runs));
  tonguescan(base.path(), run_args(runs[0], false, "m.csv"));  // rows from before the batch
  ScratchDir reference;
  copy_dir(base.path(), reference.path());
  ASSERT_EQ(tonguescan(reference.path(), "batch --sense out --jobs 3 --metrics m.csv manifest").status, 2);
  const auto expected = snapshot(reference.path());

  for (const char* point : {"before-output", "mid-append", "after-output", "after-journal"}) {
    for (const int index : {0, 1, 5}) {
      SCOPED_TRACE(std::string(point) + " of run " + std::to_string(index));
      ScratchDir dir;
      copy_dir(base.path(), dir.path());
      const CommandResult killed =
          tonguescan(dir.path(), "batch --sense out --jobs 3 --metrics m.csv manifest",
                     "TONGUESCAN_TEST_KILL=" + std::string(point) + ":" + std::to_string(index));
      ASSERT_NE(killed.status, 0);
      ASSERT_NE(killed.status, 2) << "not killed: " << killed.err;
      const CommandResult resumed =
          tonguescan(dir.path(), "batch --sense out --jobs 3 --resume --metrics m.csv manifest");
      EXPECT_EQ(resumed.status, 2) << resumed.err;
      EXPECT_EQ(snapshot(dir.path()), expected);
    }
  }
}

TEST(BatchMetrics, ResumeRefusesAnotherMetricsFile) {
  ScratchDir dir;
  const auto runs = mixed_runs(dir.path(), false);
  dir.write("manifest", manifest_text({runs[0], runs[1]}));
  for (const auto& [first, again] : {std::pair{"", "--metrics m.csv"}, std::pair{"--metrics m.csv", ""},
                                     std::pair{"--metrics m.csv", "--metrics other.csv"}}) {
    SCOPED_TRACE(std::string(first) + " then " + again);
    tonguescan(dir.path(), std::string("batch --sense out ") + first + " manifest",
               "TONGUESCAN_TEST_KILL=after-journal:0");
    const CommandResult r = tonguescan(dir.path(), std::string("batch --sense out --resume ") + again + " manifest");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("--metrics"), std::string::npos) << r.err;
  }
}

// A file that is not a streamer table is never appended to, and the run
// does not start.
TEST(Metrics, AForeignFileIsLeftAlone) {
  ScratchDir dir;
  const auto runs = mixed_runs(dir.path(), false);
  dir.write("manifest", manifest_text({runs[0]}));
  const std::string foreign = "a,b\n1,2\n";
  dir.write("m.csv", foreign);
  const auto before = snapshot(dir.path());
  for (const std::string& args :
       {run_args(runs[0], false, "m.csv"), std::string("batch --sense out --metrics m.csv manifest")}) {
    SCOPED_TRACE(args);
    const CommandResult r = tonguescan(dir.path(), args);
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("m.csv"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("header line"), std::string::npos) << r.err;
    EXPECT_EQ(snapshot(dir.path()), before);
  }
  const CommandResult dir_as_file = tonguescan(dir.path(), run_args(runs[0], false, "."));
  EXPECT_EQ(dir_as_file.status, 2);
  EXPECT_NE(dir_as_file.err.find("cannot open metrics file"), std::string::npos) << dir_as_file.err;
}

// File names are the user's: a comma or a double quote in one is quoted
// as RFC 4180 says, and Python's csv module reads the names back intact.
TEST(Metrics, NamesWithCommasAndQuotesReadBackByPython) {
  ScratchDir dir;
  mixed_runs(dir.path(), false);
  const std::string input = "odd, \"name\".txt", output = "cells, 1.txt";
  fs::copy_file(dir / "c.txt", dir / input);
  dir.write("manifest", input + "\t" + output + "\tnh\t320\n");
  ASSERT_EQ(tonguescan(dir.path(), "batch --sense out --metrics m.csv manifest").status, 0);
  dir.write("read.py",
            "import csv, sys\n"
            "with open('m.csv', newline='') as f:\n"
            "    rows = list(csv.reader(f, strict=True))\n"
            "assert len(rows) > 1 and all(len(r) == len(rows[0]) for r in rows), rows\n"
            "for r in rows[1:]:\n"
            "    print(r[0] + '|' + r[1])\n");
  std::string out;
  ASSERT_EQ(run_command("cd '" + dir.path().string() + "' && /usr/bin/python3 read.py", &out), 0);
  const auto lines = lines_of(out);
  ASSERT_FALSE(lines.empty());
  for (const std::string& line : lines) EXPECT_EQ(line, input + "|" + output);
}

// Runs started side by side on one table: one header line, and every run's
// rows whole (in the order the runs finished).
TEST(Metrics, RunsSideBySideShareOneTable) {
  ScratchDir together, apart;
  const auto runs = mixed_runs(together.path(), false);
  copy_dir(together.path(), apart.path());
  std::string script;
  for (int k = 1; k <= 8; ++k) {
    ManifestRun r = runs[k % 2];
    r.output = "cells" + std::to_string(k);
    tonguescan(apart.path(), run_args(r, false, "m.csv"));
    script += "'" + std::string(TONGUESCAN_EXE) + "' " + run_args(r, false, "m.csv") + " >/dev/null 2>&1 & ";
  }
  ASSERT_EQ(run_command("cd '" + together.path().string() + "' || exit 1; " + script + "wait"), 0);
  auto sorted_lines = [](const std::string& text) {
    auto lines = lines_of(text);
    std::sort(lines.begin(), lines.end());
    return lines;
  };
  const std::string table = read_file(together / "m.csv");
  EXPECT_EQ(table.find("\ninput,"), std::string::npos) << "header line more than once";
  EXPECT_EQ(sorted_lines(table), sorted_lines(read_file(apart / "m.csv")));
}

// Both senses, two and three shards (a shard of two is a shard: its table
// is its own); and a merge killed after the joined table is in place but
// before the shards' tables are removed, then run again, joins them once.
TEST(Metrics, ShardsMergedEqualOneBatch) {
  for (const bool inside : {false, true}) {
    for (const int shards : {2, 3}) {
      for (const bool killed : {false, true}) {
        if (killed && shards == 2) continue;
        SCOPED_TRACE(std::string(sense_of(inside)) + ", " + std::to_string(shards) + " shards" +
                     (killed ? ", merge killed once" : ""));
        ScratchDir one, sharded;
        const auto runs = mixed_runs(one.path(), inside);
        one.write("manifest", manifest_text(runs));
        copy_dir(one.path(), sharded.path());
        const std::string batch = std::string("batch --sense ") + sense_of(inside) + " --metrics m.csv";
        const std::string merge = "merge --shards " + std::to_string(shards);
        tonguescan(one.path(), batch + " manifest");
        for (int k = 1; k <= shards; ++k)
          tonguescan(sharded.path(),
                     batch + " --shard " + std::to_string(k) + "/" + std::to_string(shards) + " manifest");
        const CommandResult without = tonguescan(sharded.path(), merge + " manifest");
        EXPECT_EQ(without.status, 1);
        EXPECT_NE(without.err.find("--metrics"), std::string::npos) << without.err;
        if (killed) {
          // The table is numbered after the cell lists in the merge's journal.
          std::set<std::string> outputs;
          for (const ManifestRun& r : runs) outputs.insert(r.output);
          const std::size_t key = inside ? 0 : outputs.size();
          const CommandResult k = tonguescan(sharded.path(), merge + " --metrics m.csv manifest",
                                             "TONGUESCAN_TEST_KILL=after-rename:" + std::to_string(key));
          ASSERT_NE(k.status, 0);
          ASSERT_NE(k.status, 1) << k.err;
        }
        const CommandResult merged = tonguescan(sharded.path(), merge + " --metrics m.csv manifest");
        EXPECT_EQ(merged.status, 0) << merged.err;
        EXPECT_EQ(snapshot(sharded.path()), snapshot(one.path()));
      }
    }
  }
}

}  // namespace
}  // namespace tonguescan::testing
