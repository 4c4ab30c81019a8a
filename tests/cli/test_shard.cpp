// Sharding: N separate processes, started together, then merge; the files
// must be the bytes of one unsharded batch, and the shards' standard output
// in shard order its standard output.
#include <gtest/gtest.h>

#include <string>

#include "cli/cli_support.hpp"
#include "support/scratch_dir.hpp"

namespace tonguescan::testing {
namespace {

namespace fs = std::filesystem;

struct ShardCase {
  bool inside;
  int shards;
};
// Failure messages and test lists name the case, not its bytes.
void PrintTo(const ShardCase& c, std::ostream* os) {
  *os << (c.inside ? "in" : "out") << " in " << c.shards << " shards";
}

class Sharded : public ::testing::TestWithParam<ShardCase> {
 protected:
  void SetUp() override {
    inside_ = GetParam().inside;
    auto runs = mixed_runs(initial_.path(), inside_);
    // Twice over, so that runs of different shards append to one cell list
    // and write one data file.
    const auto once = runs;
    runs.insert(runs.end(), once.begin(), once.end());
    initial_.write("manifest", manifest_text(runs, {"", "", "c.txt\tonly three\tfields"}));
    copy_dir(initial_.path(), unsharded_.path());
    const CommandResult r = tonguescan(unsharded_.path(), batch_args() + "manifest");
    ASSERT_EQ(r.status, 2) << r.err;
    unsharded_out_ = r.out;
    unsharded_files_ = snapshot(unsharded_.path());
  }

  std::string batch_args() const {
    return std::string("batch --quiet --jobs 2 --sense ") + (inside_ ? "in" : "out") + " ";
  }

  // Starts shards k of n in dir, all at once, and waits for them; their
  // standard output in shard order.
  std::string run_shards(const fs::path& dir, const std::vector<int>& ks, int n) {
    ScratchDir logs;
    std::string script;
    for (int k : ks) {
      const std::string log = (logs.path() / ("out." + std::to_string(k))).string();
      script += std::string(TONGUESCAN_EXE) + " " + batch_args() + "--shard " + std::to_string(k) + "/" +
                std::to_string(n) + " manifest >" + log + " 2>/dev/null & ";
    }
    run_command("cd " + dir.string() + " || exit 1; " + script + "wait");
    std::string all;
    for (int k : ks) all += read_file(logs.path() / ("out." + std::to_string(k)));
    return all;
  }

  std::vector<int> all_shards(int n) const {
    std::vector<int> ks;
    for (int k = 1; k <= n; ++k) ks.push_back(k);
    return ks;
  }

  bool inside_ = false;
  ScratchDir initial_, unsharded_;
  std::string unsharded_out_;
  std::map<std::string, std::string> unsharded_files_;
};

TEST_P(Sharded, MergedEqualsTheUnshardedBatch) {
  const int n = GetParam().shards;
  ScratchDir dir;
  copy_dir(initial_.path(), dir.path());
  EXPECT_EQ(run_shards(dir.path(), all_shards(n), n), unsharded_out_);
  const CommandResult merged = tonguescan(dir.path(), "merge --shards " + std::to_string(n) + " manifest");
  EXPECT_EQ(merged.status, 0) << merged.err;
  EXPECT_EQ(differences(snapshot(dir.path()), unsharded_files_), "");
  // A second merge finds nothing left to join.
  EXPECT_EQ(tonguescan(dir.path(), "merge --shards " + std::to_string(n) + " manifest").status, 0);
  EXPECT_EQ(differences(snapshot(dir.path()), unsharded_files_), "");
}

TEST_P(Sharded, MergeRefusesAnIncompleteShard) {
  const int n = GetParam().shards;
  ScratchDir dir;
  copy_dir(initial_.path(), dir.path());
  std::vector<int> ks = all_shards(n);
  ks.pop_back();
  run_shards(dir.path(), ks, n);
  const auto before = snapshot(dir.path());
  const CommandResult merged = tonguescan(dir.path(), "merge --shards " + std::to_string(n) + " manifest");
  EXPECT_EQ(merged.status, 1);
  EXPECT_NE(merged.err.find("shard " + std::to_string(n) + " of " + std::to_string(n) + " is not complete"),
            std::string::npos)
      << merged.err;
  EXPECT_EQ(differences(snapshot(dir.path()), before), "");
  // The missing shard, late, then the merge.
  run_shards(dir.path(), {n}, n);
  EXPECT_EQ(tonguescan(dir.path(), "merge --shards " + std::to_string(n) + " manifest").status, 0);
  EXPECT_EQ(differences(snapshot(dir.path()), unsharded_files_), "");
}

// A shard killed in the middle of an append, resumed, then the merge.
TEST_P(Sharded, KilledShardResumedThenMerged) {
  const int n = GetParam().shards;
  if (n > 10) GTEST_SKIP() << "shard 1 holds at most one run";
  ScratchDir dir;
  copy_dir(initial_.path(), dir.path());
  const std::string shard1 = batch_args() + "--shard 1/" + std::to_string(n) + " ";
  const CommandResult killed =
      tonguescan(dir.path(), shard1 + "manifest",
                 inside_ ? "TONGUESCAN_TEST_KILL=after-output:1" : "TONGUESCAN_TEST_KILL=mid-append:0");
  EXPECT_NE(killed.status, 0);
  tonguescan(dir.path(), shard1 + "--resume manifest");
  std::vector<int> rest = all_shards(n);
  rest.erase(rest.begin());
  run_shards(dir.path(), rest, n);
  EXPECT_EQ(tonguescan(dir.path(), "merge --shards " + std::to_string(n) + " manifest").status, 0);
  EXPECT_EQ(differences(snapshot(dir.path()), unsharded_files_), "");
}

INSTANTIATE_TEST_SUITE_P(Shards, Sharded,
                         ::testing::Values(ShardCase{false, 2}, ShardCase{false, 3}, ShardCase{false, 40},
                                           ShardCase{true, 2}, ShardCase{true, 5}),
                         [](const auto& info) {
                           return std::string(info.param.inside ? "in" : "out") + "_of" +
                                  std::to_string(info.param.shards);
                         });

// A merge killed after it put one joined cell list in place, before it
// removed that list's shard files, joins nothing twice when run again.
TEST(ShardMerge, KilledAfterAJoinedFileIsInPlace) {
  ScratchDir once, killed;
  auto runs = mixed_runs(once.path(), false);
  copy_dir(once.path(), killed.path());
  const std::string manifest = manifest_text(runs);
  for (const ScratchDir* d : {&once, &killed}) {
    d->write("manifest", manifest);
    for (int k = 1; k <= 3; ++k) {
      tonguescan(d->path(), "batch --quiet --sense out --shard " + std::to_string(k) + "/3 manifest");
    }
  }
  ASSERT_EQ(tonguescan(once.path(), "merge --shards 3 manifest").status, 0);
  const CommandResult r = tonguescan(killed.path(), "merge --shards 3 manifest", "TONGUESCAN_TEST_KILL=after-rename:0");
  EXPECT_NE(r.status, 0);
  EXPECT_TRUE(fs::exists(killed / "list.txt.shard-1-of-3"));
  EXPECT_EQ(tonguescan(killed.path(), "merge --shards 3 manifest").status, 0);
  EXPECT_EQ(differences(snapshot(killed.path()), snapshot(once.path())), "");
  EXPECT_FALSE(fs::exists(killed / "manifest.merge-3.journal"));
}

}  // namespace
}  // namespace tonguescan::testing
