// --resume after the batch was killed (SIGKILL) at many moments: at points
// injected into the output step of chosen runs, and after random delays,
// also when the resumed batch is killed again. Every file must then be the
// bytes of one uninterrupted batch, and the exit status and the summary
// must count every run of the manifest.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <random>
#include <string>
#include <thread>

#include "batch/journal.hpp"
#include "cli/cli_support.hpp"
#include "support/scratch_dir.hpp"

namespace tonguescan::testing {
namespace {

namespace fs = std::filesystem;

// "N runs, F failed, S streamers found, C cells marked" of the summary line,
// without the times.
std::string counts_of(const std::string& err) {
  const std::size_t at = err.rfind("tonguescan: ");
  const std::size_t end = err.find(" cells marked", at);
  if (at == std::string::npos || end == std::string::npos) return "no summary in: " + err;
  return err.substr(at, end - at);
}

// The inputs of a batch, and what the uninterrupted batch leaves.
class Resume : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    inside_ = GetParam();
    auto runs = mixed_runs(initial_.path(), inside_);
    // Twice over, so that runs before and after a kill write the same files.
    const auto once = runs;
    runs.insert(runs.end(), once.begin(), once.end());
    count_ = runs.size() + 1;
    initial_.write("manifest", manifest_text(runs, {"", "", "c.txt\tonly three\tfields"}));
    // Another process's temporary file, which no resume may touch.
    initial_.write(".tonguescan-1-0.tmp", "not ours");
    copy_dir(initial_.path(), reference_.path());
    const auto t0 = std::chrono::steady_clock::now();
    const CommandResult r = tonguescan(reference_.path(), args(false));
    reference_time_ = std::chrono::steady_clock::now() - t0;
    reference_status_ = r.status;
    reference_out_ = r.out;
    reference_counts_ = counts_of(r.err);
    reference_files_ = snapshot(reference_.path());
    ASSERT_EQ(reference_status_, 2) << r.err;
  }

  std::string args(bool resume) const {
    return std::string("batch --quiet --jobs 3 --sense ") + (inside_ ? "in" : "out") + (resume ? " --resume" : "") +
           " manifest";
  }

  // Resumes the batch in dir and checks it against the uninterrupted one.
  void resume_and_compare(const fs::path& dir) {
    const CommandResult r = tonguescan(dir, args(true));
    EXPECT_EQ(r.status, reference_status_) << r.err;
    EXPECT_EQ(counts_of(r.err), reference_counts_);
    EXPECT_EQ(differences(snapshot(dir), reference_files_), "");
  }

  // Starts the batch in dir (no shell in between) and kills it with SIGKILL
  // after `delay`, unless it ended before.
  void kill_after(const fs::path& dir, std::chrono::microseconds delay, bool resume) {
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      if (::chdir(dir.c_str()) != 0) ::_exit(120);
      const int null = ::open("/dev/null", O_WRONLY);
      ::dup2(null, 1);
      ::dup2(null, 2);
      const char* sense = inside_ ? "in" : "out";
      ::execl(TONGUESCAN_EXE, "tonguescan", "batch", "--quiet", "--jobs", "3", "--sense", sense,
              resume ? "--resume" : "--quiet", "manifest", static_cast<char*>(nullptr));
      ::_exit(121);
    }
    std::this_thread::sleep_for(delay);
    ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_FALSE(WIFEXITED(status) && WEXITSTATUS(status) >= 120) << "could not start the batch";
  }

  bool inside_ = false;
  std::size_t count_ = 0;
  ScratchDir initial_, reference_;
  std::chrono::steady_clock::duration reference_time_{};
  int reference_status_ = 0;
  std::string reference_counts_, reference_out_;
  std::map<std::string, std::string> reference_files_;
};

// A stop asked by a signal (Ctrl-C, or Slurm's SIGTERM at the end of a job's
// time): no further run is written, the line says how to finish, the hidden
// files of the runs under way are gone, and the resume finishes the batch.
TEST_P(Resume, AfterAStopAskedByASignal) {
  for (const std::size_t index : {std::size_t{0}, count_ / 2, count_ - 1}) {
    SCOPED_TRACE("stop asked after run " + std::to_string(index));
    ScratchDir dir;
    copy_dir(initial_.path(), dir.path());
    const CommandResult stopped =
        tonguescan(dir.path(), args(false), "TONGUESCAN_TEST_KILL=signal:" + std::to_string(index));
    if (index + 1 < count_) {
      EXPECT_EQ(stopped.status, 128 + SIGTERM) << stopped.err;
      EXPECT_NE(stopped.err.find("stopped by SIGTERM after " + std::to_string(index + 1) + " of " +
                                 std::to_string(count_) + " runs; the same command with --resume finishes it"),
                std::string::npos)
          << stopped.err;
      // The summary's rate is of the runs made (index + 1), not of all
      // the planned ones: rate x time is at most index + 1 (the time is
      // printed to 0.01 s and the rate to 0.1 runs/s, hence the margins).
      const std::size_t at = stopped.err.find(" s, ");
      const std::size_t from = stopped.err.rfind(", ", at - 1);
      ASSERT_NE(at, std::string::npos) << stopped.err;
      const double seconds = std::stod(stopped.err.substr(from + 2, at - from - 2));
      const double rate = std::stod(stopped.err.substr(at + 4));
      if (seconds >= 0.05) {
        EXPECT_LE((rate - 0.05) * (seconds - 0.005), static_cast<double>(index + 1) + 0.05) << stopped.err;
      }
    } else {
      // Asked after the last run: there is nothing left to stop.
      EXPECT_EQ(stopped.status, reference_status_) << stopped.err;
    }
    for (const auto& [name, bytes] : snapshot(dir.path())) {
      const std::string base = fs::path(name).filename().string();
      if (base.rfind(".tonguescan-", 0) == 0) {
        EXPECT_EQ(base, ".tonguescan-1-0.tmp");
      }
    }
    resume_and_compare(dir.path());
  }
}

TEST_P(Resume, AfterAKillAtAnInjectedPoint) {
  for (const char* point : {"before-output", "mid-append", "after-output", "after-journal"}) {
    for (const std::size_t index : {std::size_t{0}, std::size_t{1}, count_ / 2, count_ - 2, count_ - 1}) {
      SCOPED_TRACE(std::string(point) + " of run " + std::to_string(index));
      ScratchDir dir;
      copy_dir(initial_.path(), dir.path());
      const CommandResult killed = tonguescan(
          dir.path(), args(false), "TONGUESCAN_TEST_KILL=" + std::string(point) + ":" + std::to_string(index));
      // Runs that fail before their output step or append nothing are not
      // killed mid-append; the others must have been killed.
      if (std::string(point) != "mid-append") {
        EXPECT_NE(killed.status, 0);
      }
      resume_and_compare(dir.path());
      // A second resume of a finished batch runs again only the runs from
      // the first whose output could not be written, and changes nothing.
      const auto finished = snapshot(dir.path());
      const CommandResult again = tonguescan(dir.path(), args(true));
      ASSERT_LT(again.out.size(), reference_out_.size());
      EXPECT_EQ(reference_out_.substr(reference_out_.size() - again.out.size()), again.out);
      EXPECT_NE(again.err.find("failed (status 2)"), std::string::npos) << again.err;
      EXPECT_EQ(again.status, reference_status_);
      EXPECT_EQ(counts_of(again.err), reference_counts_);
      EXPECT_EQ(differences(snapshot(dir.path()), finished), "");
    }
  }
}

TEST_P(Resume, AfterKillsAtRandomMoments) {
  std::mt19937 random(inside_ ? 20261 : 20262);
  const auto span = std::chrono::duration_cast<std::chrono::microseconds>(reference_time_) * 11 / 10;
  std::uniform_int_distribution<long> delay(0, static_cast<long>(span.count()));
  for (int attempt = 0; attempt < 12; ++attempt) {
    SCOPED_TRACE("attempt " + std::to_string(attempt));
    ScratchDir dir;
    copy_dir(initial_.path(), dir.path());
    kill_after(dir.path(), std::chrono::microseconds(delay(random)), false);
    // Every third attempt the resumed batch is killed as well.
    if (attempt % 3 == 2) kill_after(dir.path(), std::chrono::microseconds(delay(random)), true);
    resume_and_compare(dir.path());
  }
}

// A process killed while it wrote a data file leaves its temporary files;
// the resume removes those of the processes its journal names, and no others.
TEST_P(Resume, RemovesTheTemporaryFilesOfKilledProcesses) {
  if (!inside_) GTEST_SKIP() << "cell lists are appended in place";
  ScratchDir dir;
  copy_dir(initial_.path(), dir.path());
  tonguescan(dir.path(), args(false), "TONGUESCAN_TEST_KILL=before-output:4");
  const auto journal = batch::read_journal((dir / "manifest.journal").string());
  ASSERT_TRUE(journal.has_value());
  ASSERT_EQ(journal->pids.size(), 1u);
  const std::string prefix = ".tonguescan-" + std::to_string(journal->pids[0]) + "-";
  dir.write(prefix + "7.tmp", "half a data file");
  dir.write(prefix + "7_cst.tmp", "half a constants file");
  resume_and_compare(dir.path());
}

TEST_P(Resume, WithoutAJournalIsAFreshBatch) {
  ScratchDir dir;
  copy_dir(initial_.path(), dir.path());
  resume_and_compare(dir.path());
}

INSTANTIATE_TEST_SUITE_P(Sense, Resume, ::testing::Values(false, true),
                         [](const auto& info) { return std::string(info.param ? "in" : "out"); });

TEST(ResumeJournal, BelongsToItsManifest) {
  ScratchDir dir;
  const auto runs = mixed_runs(dir.path(), false);
  dir.write("manifest", manifest_text({runs[0], runs[2]}));
  ASSERT_EQ(tonguescan(dir.path(), "batch --quiet --sense out manifest").status, 0);
  // The manifest changed since: its journal does not describe it.
  dir.write("manifest", manifest_text({runs[2], runs[0]}));
  const CommandResult other = tonguescan(dir.path(), "batch --quiet --resume --sense out manifest");
  EXPECT_EQ(other.status, 1);
  EXPECT_NE(other.err.find("belongs to another manifest"), std::string::npos) << other.err;
  const CommandResult sense = tonguescan(dir.path(), "batch --quiet --resume --sense in manifest");
  EXPECT_EQ(sense.status, 1);
}

TEST(ResumeJournal, TornAndDamagedLinesEndTheJournal) {
  ScratchDir dir;
  const auto runs = mixed_runs(dir.path(), false);
  dir.write("manifest", manifest_text({runs[0], runs[2], runs[0]}));
  ASSERT_EQ(tonguescan(dir.path(), "batch --quiet --sense out manifest").status, 0);
  const fs::path path = dir / "manifest.journal";
  const std::string text = read_file(path);
  const auto whole = batch::read_journal(path.string());
  ASSERT_TRUE(whole.has_value());
  ASSERT_EQ(whole->records.size(), 3u);
  EXPECT_EQ(whole->valid_bytes, text.size());

  // The last record torn (no line end), or one byte of it changed.
  const std::size_t last = text.rfind('\n', text.size() - 2) + 1;
  std::string torn = text.substr(0, text.size() - 3);
  std::string damaged = text;
  damaged[last + 2] = damaged[last + 2] == '2' ? '1' : '2';
  for (const std::string& bad : {torn, damaged}) {
    dir.write("manifest.journal", bad);
    const auto j = batch::read_journal(path.string());
    ASSERT_TRUE(j.has_value());
    EXPECT_EQ(j->records.size(), 2u);
    EXPECT_EQ(j->valid_bytes, last);
  }
  // A damaged header: no journal at all, so a resume starts afresh.
  damaged = text;
  damaged[3] = 'X';
  dir.write("manifest.journal", damaged);
  EXPECT_FALSE(batch::read_journal(path.string()).has_value());
}

}  // namespace
}  // namespace tonguescan::testing

namespace tonguescan::testing {
namespace {

// A second batch on a manifest whose batch is running touches nothing: not
// its cell lists (a resume would cut them back), not its journal.
TEST(ResumeJournal, ASecondBatchOnARunningOneIsRefused) {
  ScratchDir dir;
  const auto runs = mixed_runs(dir.path(), false);
  dir.write("manifest", manifest_text({runs[0], runs[2], runs[0]}));
  ASSERT_EQ(tonguescan(dir.path(), "batch --quiet --sense out manifest").status, 0);
  // A cell line the running batch has appended but not yet journaled.
  dir.write("list.txt", read_file(dir / "list.txt") + "appended by the running batch\n");
  const auto before = snapshot(dir.path());
  const std::string journal = read_file(dir / "manifest.journal");
  {
    auto running = batch::JournalLock::try_lock((dir / "manifest.journal").string());
    ASSERT_TRUE(running.has_value());
    for (const char* args : {"batch --quiet --sense out --resume manifest", "batch --quiet --sense out manifest"}) {
      SCOPED_TRACE(args);
      const CommandResult r = tonguescan(dir.path(), args);
      EXPECT_EQ(r.status, 1);
      EXPECT_NE(r.err.find("another batch is running"), std::string::npos) << r.err;
      EXPECT_EQ(differences(snapshot(dir.path()), before), "");
      EXPECT_EQ(read_file(dir / "manifest.journal"), journal);
    }
  }
  // Once it ended (here: the lock released), a resume may go on.
  EXPECT_EQ(tonguescan(dir.path(), "batch --quiet --sense out --resume manifest").status, 0);
}

}  // namespace
}  // namespace tonguescan::testing
