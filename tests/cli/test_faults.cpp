// Faults a batch meets on a shared cluster: a disk that fills, a journal or a
// shard file damaged by hand or by a crash, a manifest reached through a
// link, options that name the batch's own files. None of them may duplicate
// or lose cell lines, hang, or pass silently.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "batch/journal.hpp"
#include "batch/manifest.hpp"
#include "cli/cli_support.hpp"
#include "support/scratch_dir.hpp"

namespace tonguescan::testing {
namespace {

namespace fs = std::filesystem;

// A file-size limit stands in for a full disk: with SIGXFSZ ignored a write
// beyond it fails with EFBIG, as one on a full disk fails with ENOSPC.
std::string with_full_disk(int blocks) { return "trap '' XFSZ; ulimit -f " + std::to_string(blocks) + ";"; }

std::string batch_args(bool inside, bool resume) {
  return std::string("batch --quiet --jobs 3 --sense ") + (inside ? "in" : "out") + (resume ? " --resume" : "") +
         " manifest";
}

class FullDisk : public ::testing::TestWithParam<bool> {};

// Runs that could not write their output are failed runs (status 2); a
// resume once there is room runs them again, so the batch ends as the
// uninterrupted one. Recording them as done would leave holes for good.
TEST_P(FullDisk, RunsThatCouldNotWriteAreRunAgainOnResume) {
  const bool inside = GetParam();
  ScratchDir whole, full;
  auto runs = mixed_runs(whole.path(), inside);
  const std::string manifest = manifest_text(runs);
  whole.write("manifest", manifest);
  copy_dir(whole.path(), full.path());
  const CommandResult reference = tonguescan(whole.path(), batch_args(inside, false));
  const auto expected = snapshot(whole.path());
  const CommandResult failed = tonguescan(full.path(), batch_args(inside, false), with_full_disk(8));
  EXPECT_EQ(failed.status, 2) << failed.err;
  ASSERT_NE(differences(snapshot(full.path()), expected), "") << "the limit must make some runs fail";
  const CommandResult resumed = tonguescan(full.path(), batch_args(inside, true));
  EXPECT_EQ(resumed.status, reference.status) << resumed.err;
  EXPECT_EQ(differences(snapshot(full.path()), expected), "");
}

INSTANTIATE_TEST_SUITE_P(Sense, FullDisk, ::testing::Values(false, true),
                         [](const auto& info) { return std::string(info.param ? "in" : "out"); });

// A journal whose header cannot be read says nothing of what the outputs
// hold: a resume must refuse it rather than start afresh and append every
// cell list a second time.
TEST(DamagedJournal, AHeaderThatCannotBeReadIsRefused) {
  struct Case {
    const char* name;
    std::size_t keep;  // bytes of the journal kept (npos: replaced by noise)
  };
  const Case cases[] = {{"empty", 0}, {"cut to 10 bytes", 10}, {"cut to 60 bytes", 60}, {"noise", std::string::npos}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    const auto runs = mixed_runs(dir.path(), false);
    dir.write("manifest", manifest_text({runs[0], runs[2], runs[0]}));
    const CommandResult killed =
        tonguescan(dir.path(), "batch --quiet --sense out manifest", "TONGUESCAN_TEST_KILL=after-journal:1");
    ASSERT_NE(killed.status, 0);
    const std::string journal = read_file(dir / "manifest.journal");
    ASSERT_GT(journal.size(), 60u);
    dir.write("manifest.journal", c.keep == std::string::npos ? std::string("\x7f\x45garbage 1234 \n\x01\x02 zz\n")
                                                              : journal.substr(0, c.keep));
    const auto before = snapshot(dir.path());
    const CommandResult r = tonguescan(dir.path(), "batch --quiet --sense out --resume manifest");
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find("is damaged (its header cannot be read)"), std::string::npos) << r.err;
    EXPECT_EQ(differences(snapshot(dir.path()), before), "");
  }
}

// Shards of a batch that ran, then merged: the shard files sit beside the
// cell lists until merge joins them.
class ShardFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto runs = mixed_runs(once_.path(), false);
    copy_dir(once_.path(), dir_.path());
    for (const ScratchDir* d : {&once_, &dir_}) {
      d->write("manifest", manifest_text(runs));
      for (int k = 1; k <= 2; ++k)
        ASSERT_NE(
            tonguescan(d->path(), "batch --quiet --sense out --shard " + std::to_string(k) + "/2 manifest").status, 64);
    }
    ASSERT_TRUE(fs::exists(dir_ / "list.txt.shard-1-of-2"));
    ASSERT_EQ(tonguescan(once_.path(), "merge --shards 2 manifest").status, 0);
  }
  ScratchDir once_, dir_;
};

// A shard file cut short (a full disk, a crash after the journal was
// copied back) or grown since its shard ran would merge into a torn cell
// list; merge checks each against its journal first and touches nothing.
TEST_F(ShardFiles, MergeRefusesAShardFileOfAnotherSizeThanItsJournalSays) {
  const std::string part = read_file(dir_ / "list.txt.shard-1-of-2");
  for (const std::string& bytes : {part.substr(0, part.size() - 20), part + part.substr(0, 56)}) {
    SCOPED_TRACE(bytes.size() < part.size() ? "cut short" : "grown");
    dir_.write("list.txt.shard-1-of-2", bytes);
    const auto before = snapshot(dir_.path());
    const CommandResult r = tonguescan(dir_.path(), "merge --shards 2 manifest");
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find("list.txt.shard-1-of-2\" holds " + std::to_string(bytes.size()) +
                         " bytes, its shard's journal says " + std::to_string(part.size())),
              std::string::npos)
        << r.err;
    EXPECT_EQ(differences(snapshot(dir_.path()), before), "");
  }
  dir_.write("list.txt.shard-1-of-2", part);
  EXPECT_EQ(tonguescan(dir_.path(), "merge --shards 2 manifest").status, 0);
  EXPECT_EQ(differences(snapshot(dir_.path()), snapshot(once_.path())), "");
}

// Killed after it recorded the joined size, before the joined file took the
// output's place: run again, merge sees that the output is not the joined
// file and joins it (removing the shard files unjoined would lose them).
TEST(ShardMerge, KilledBetweenItsRecordAndItsRename) {
  ScratchDir once, killed;
  auto runs = mixed_runs(once.path(), false);
  copy_dir(once.path(), killed.path());
  for (const ScratchDir* d : {&once, &killed}) {
    d->write("manifest", manifest_text(runs));
    for (int k = 1; k <= 2; ++k)
      tonguescan(d->path(), "batch --quiet --sense out --shard " + std::to_string(k) + "/2 manifest");
  }
  ASSERT_EQ(tonguescan(once.path(), "merge --shards 2 manifest").status, 0);
  const CommandResult r = tonguescan(killed.path(), "merge --shards 2 manifest", "TONGUESCAN_TEST_KILL=after-record:0");
  EXPECT_NE(r.status, 0);
  EXPECT_TRUE(fs::exists(killed / "list.txt.shard-1-of-2"));
  EXPECT_EQ(tonguescan(killed.path(), "merge --shards 2 manifest").status, 0);
  EXPECT_EQ(differences(snapshot(killed.path()), snapshot(once.path())), "");
}

// A data file that the first run of the next shard writes again is written
// aside by this shard (merge drops it): in the loop of single runs the later
// file replaces it, whichever shard runs last.
TEST(ShardBlocks, ADataFileTheNextShardsFirstRunWritesAgainIsWrittenAside) {
  ScratchDir whole, sharded;
  mixed_runs(whole.path(), true);
  copy_dir(whole.path(), sharded.path());
  const std::vector<ManifestRun> runs{{"c.txt", "a.nc", "nh", 320},
                                      {"c.txt", "d.nc", "nh", 320},
                                      {"s.txt", "d.nc", "sh", 320},
                                      {"c.txt", "b.nc", "nh", 320}};
  for (const ScratchDir* d : {&whole, &sharded}) d->write("manifest", manifest_text(runs));
  ASSERT_EQ(tonguescan(whole.path(), "batch --quiet --sense in manifest").status, 0);
  // The later shard first: the earlier one must not replace its d.nc.
  for (const char* k : {"2/2", "1/2"})
    ASSERT_EQ(tonguescan(sharded.path(), std::string("batch --quiet --sense in --shard ") + k + " manifest").status, 0);
  ASSERT_EQ(tonguescan(sharded.path(), "merge --shards 2 manifest").status, 0);
  EXPECT_EQ(differences(snapshot(sharded.path()), snapshot(whole.path())), "");
}

// A shard run again from the start (not resumed) drops its earlier
// attempt's cell lines and table rows: its cell list and table are its own,
// joined once by merge.
TEST(ShardBlocks, AShardRunAgainWithoutResumeDropsItsEarlierCellLinesAndRows) {
  ScratchDir whole, sharded;
  const auto runs = mixed_runs(whole.path(), false);
  copy_dir(whole.path(), sharded.path());
  for (const ScratchDir* d : {&whole, &sharded}) d->write("manifest", manifest_text(runs));
  tonguescan(whole.path(), "batch --quiet --sense out --metrics m.csv manifest");
  for (const char* k : {"1/2", "1/2", "2/2"})
    tonguescan(sharded.path(), std::string("batch --quiet --sense out --metrics m.csv --shard ") + k + " manifest");
  ASSERT_EQ(tonguescan(sharded.path(), "merge --shards 2 --metrics m.csv manifest").status, 0);
  EXPECT_EQ(differences(snapshot(sharded.path()), snapshot(whole.path())), "");
}

// The first SIGTERM asks the batch to stop after the runs under way; a
// second one ends it at once (the signal's own action), as a user pressing
// Ctrl-C twice expects. The resume then finishes it.
TEST(BatchStop, ASecondSignalEndsTheBatchAtOnce) {
  ScratchDir whole, stopped;
  const auto runs = mixed_runs(whole.path(), false);
  copy_dir(whole.path(), stopped.path());
  for (const ScratchDir* d : {&whole, &stopped}) d->write("manifest", manifest_text(runs));
  tonguescan(whole.path(), "batch --quiet --sense out manifest");
  const CommandResult r =
      tonguescan(stopped.path(), "batch --quiet --sense out manifest", "TONGUESCAN_TEST_KILL=signal-twice:1");
  EXPECT_EQ(r.status, 128 + 15) << r.err;
  EXPECT_EQ(r.err.find("stopped by SIGTERM after"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find(" runs, "), std::string::npos) << "no summary: the process ended at the second signal\n"
                                                      << r.err;
  tonguescan(stopped.path(), "batch --quiet --sense out --resume manifest");
  EXPECT_EQ(differences(snapshot(stopped.path()), snapshot(whole.path())), "");
}

// The batch holds its journal locked for its whole run: a metrics table
// written there would wait for that lock for ever. Refused at once, by any
// name; so is the manifest, the batch's input.
TEST(BatchOwnFiles, MetricsNamingTheJournalOrTheManifestIsRefusedAtOnce) {
  ScratchDir dir;
  const auto runs = mixed_runs(dir.path(), false);
  dir.write("manifest", manifest_text({runs[0]}));
  fs::create_directory(dir / "sub");
  for (const char* metrics : {"manifest.journal", "./manifest.journal", "sub/../manifest.journal", "manifest"}) {
    SCOPED_TRACE(metrics);
    const auto before = snapshot(dir.path());
    const std::string manifest = read_file(dir / "manifest");
    const CommandResult r =
        tonguescan(dir.path(), std::string("batch --quiet --sense out --metrics ") + metrics + " manifest");
    EXPECT_EQ(r.status, 64) << r.err;
    EXPECT_NE(r.err.find("is the batch's own"), std::string::npos) << r.err;
    EXPECT_EQ(read_file(dir / "manifest"), manifest);
    EXPECT_EQ(differences(snapshot(dir.path()), before), "");
  }
}

// Two batches started through different names of one manifest lock one
// journal: the second is refused while the first runs.
TEST(BatchOwnFiles, AManifestReachedThroughALinkLocksTheFileItself) {
  ScratchDir dir;
  const auto runs = mixed_runs(dir.path(), false);
  dir.write("manifest", manifest_text({runs[0]}));
  fs::create_symlink("manifest", dir / "linked");
  const auto before = snapshot(dir.path());
  {
    auto running = batch::JournalLock::try_lock((dir / "manifest.journal").string());
    ASSERT_TRUE(running.has_value());
    const CommandResult r = tonguescan(dir.path(), "batch --quiet --sense out linked");
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find("another batch is running"), std::string::npos) << r.err;
    EXPECT_EQ(differences(snapshot(dir.path()), before), "");
  }
  EXPECT_EQ(tonguescan(dir.path(), "batch --quiet --sense out linked").status, 0);
  EXPECT_TRUE(fs::exists(dir / "manifest.journal"));
  EXPECT_FALSE(fs::exists(dir / "linked.journal"));
}

// A manifest that is no regular file would put its journal elsewhere
// ("/dev/stdin.journal") or nowhere: refused with one line.
TEST(BatchOwnFiles, AManifestThatIsNoRegularFileIsRefused) {
  ScratchDir dir;
  fs::create_directory(dir / "adir");
  // A journal beside a device: whether and when it was written (one left
  // by an earlier build that made it says nothing of this one).
  const auto journal_beside = [](const char* path) {
    std::error_code ec;
    const auto t = fs::last_write_time(path, ec);
    return ec ? fs::file_time_type::min() : t;
  };
  const auto stdin_journal = journal_beside("/dev/stdin.journal"), null_journal = journal_beside("/dev/null.journal");
  for (const char* manifest : {"adir", "/dev/stdin", "/dev/null"}) {
    SCOPED_TRACE(manifest);
    const CommandResult r =
        tonguescan(dir.path(), std::string("batch --quiet --sense out ") + manifest + " </dev/null");
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find("is not a regular file"), std::string::npos) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  }
  EXPECT_FALSE(fs::exists(dir / "adir.journal"));
  EXPECT_EQ(journal_beside("/dev/stdin.journal"), stdin_journal);
  EXPECT_EQ(journal_beside("/dev/null.journal"), null_journal);
}

// More workers than a few per core only hold memory: the batch caps them,
// says so, and gives the same outputs.
TEST(BatchBounds, JobsBeyondAFewPerCoreAreCapped) {
  ScratchDir dir, reference;
  const auto runs = mixed_runs(dir.path(), false);
  copy_dir(dir.path(), reference.path());
  for (const ScratchDir* d : {&dir, &reference}) d->write("manifest", manifest_text(runs));
  const CommandResult r = tonguescan(dir.path(), "batch --quiet --sense out --jobs 4096 manifest");
  tonguescan(reference.path(), "batch --quiet --sense out --jobs 2 manifest");
  EXPECT_NE(r.err.find("--jobs 4096: using "), std::string::npos) << r.err;
  EXPECT_EQ(differences(snapshot(dir.path()), snapshot(reference.path())), "");
}

// One line of hundreds of megabytes must not make the batch hold several
// times that: it is a malformed line, a failed run, and the others go on.
TEST(BatchBounds, AManifestLineBeyondTheCapIsAMalformedLine) {
  const std::string huge(batch::longest_manifest_line + 1, 'x');
  const batch::Manifest m = batch::parse_manifest("a\tb\tnh\t1\n" + huge + "\tb\tnh\t1\nc\td\tsh\t2\n", Sense::out);
  ASSERT_EQ(m.entries.size(), 3u);
  EXPECT_EQ(m.entries[0].error, "");
  EXPECT_NE(m.entries[1].error.find("longer than the 65536"), std::string::npos) << m.entries[1].error;
  EXPECT_EQ(m.entries[1].line, 2);
  EXPECT_EQ(m.entries[2].error, "");
  const std::string fits = std::string(batch::longest_manifest_line - 7, 'y') + "\tb\tnh\t1";
  ASSERT_EQ(fits.size(), batch::longest_manifest_line);
  EXPECT_EQ(batch::parse_manifest(fits, Sense::out).entries[0].error, "");
}

}  // namespace
}  // namespace tonguescan::testing
