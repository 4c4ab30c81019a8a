// The resume protocol that the batch and the climatology share, on
// journals written by hand: the lock, the match of an earlier attempt, the
// cut-back of its outputs and the fate of a journal made only for the lock.
#include "batch/resumable_job.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/scratch_dir.hpp"

namespace tonguescan::batch {
namespace {

JournalHeader header_of(std::uint64_t digest) {
  JournalHeader h;
  h.sense = "out";
  h.manifest_digest = digest;
  h.first = 0;
  h.end = 3;
  return h;
}

TEST(ResumableJob, ASecondJobOnTheSameJournalIsRefusedAsBadInput) {
  testing::ScratchDir dir;
  const std::string journal = (dir / "m.journal").string();
  ResumableJob first(journal, "held");
  try {
    ResumableJob second(journal, "another batch is running");
    FAIL() << "the second lock was taken";
  } catch (const BadInputError& e) {
    EXPECT_STREQ(e.what(), "another batch is running");
  }
}

// A journal that only the lock made goes again when the job ends before
// its start (a later --resume would take the empty file for a damaged
// journal); one that was there, or that the job started, stays.
TEST(ResumableJob, AJournalMadeOnlyForTheLockGoesWithAFailureBeforeTheStart) {
  struct Case {
    const char* name;
    bool there_before, started;
    bool kept;
  };
  const Case cases[] = {
      {"new, not started", false, false, false},
      {"new, started", false, true, true},
      {"there before, not started", true, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::ScratchDir dir;
    const std::string journal = (dir / "m.journal").string();
    if (c.there_before) dir.write("m.journal", "earlier\n");
    {
      ResumableJob job(journal, "held");
      if (c.started) job.start(header_of(7));
    }
    EXPECT_EQ(std::filesystem::exists(journal), c.kept);
  }
}

TEST(ResumableJob, AnEarlierAttemptIsTakenOnlyWhenItIsOfTheSameWork) {
  testing::ScratchDir dir;
  const std::string journal = (dir / "m.journal").string();
  const std::string list = dir.write("cells.txt", std::string(100, 'x')).string();
  {
    ResumableJob job(journal, "held");
    JournalHeader h = header_of(7);
    h.initial_sizes = {10};
    JournalWriter w = job.start(h);
    w.append({0, 0, 2, 14, 0, 40, -1});
    w.append({1, 1, 0, 0, 0, -1, -1});  // failed on its input: appended nothing
    w.append({2, 0, 3, 9, 0, 70, -1});
    w.sync();
  }
  {
    ResumableJob job(journal, "held");
    try {
      job.find_earlier(header_of(8), 1, "manifest");
      FAIL() << "a journal of another digest was taken";
    } catch (const BadInputError& e) {
      EXPECT_EQ(std::string(e.what()), "journal \"" + journal + "\" belongs to another manifest");
    }
  }
  {
    ResumableJob job(journal, "held");
    EXPECT_THROW(job.find_earlier(header_of(7), 2, "manifest"), BadInputError);  // another number of outputs
  }
  ResumableJob job(journal, "held");
  ASSERT_TRUE(job.find_earlier(header_of(7), 1, "manifest"));
  EXPECT_EQ(job.first(), 3u);
  const BatchTotals t = job.earlier_totals();
  EXPECT_EQ(t.runs, 3u);
  EXPECT_EQ(t.failed, 1u);
  EXPECT_EQ(t.worst_status, 1);
  EXPECT_EQ(t.streamers, 5);
  EXPECT_EQ(t.cells_marked, 23);
  // The last record that appended sets the size, not the last record.
  job.cut_back_outputs({list});
  EXPECT_EQ(std::filesystem::file_size(list), 70u);
  job.forget_earlier();
  EXPECT_EQ(job.first(), 0u);
  EXPECT_EQ(job.earlier_totals().runs, 0u);
}

TEST(ResumableJob, WithoutAJournalBeforeThereIsNothingToResume) {
  testing::ScratchDir dir;
  const std::string journal = (dir / "m.journal").string();
  ResumableJob job(journal, "held");
  EXPECT_FALSE(job.find_earlier(header_of(7), 0, "manifest"));
  EXPECT_FALSE(job.resuming());
  EXPECT_EQ(job.stop_flag(), nullptr);
  job.stop_on_signals();
  ASSERT_NE(job.stop_flag(), nullptr);
  EXPECT_EQ(job.stop_flag()->load(), 0);
}

std::string text_of(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A process killed between taking the lock and writing its header (Slurm's
// SIGKILL can come at any moment) leaves the pending journal of the lock:
// no run of it started, so a --resume starts afresh instead of refusing the
// journal as damaged; and the fresh journal takes the lock over with it.
TEST(ResumableJob, AJournalLeftWhileTheLockWasTakenIsNoEarlierAttempt) {
  testing::ScratchDir dir;
  const std::string journal = (dir / "m.journal").string();
  std::string pending;
  {
    ResumableJob job(journal, "held");
    pending = text_of(journal);
  }
  ASSERT_FALSE(pending.empty()) << "the lock's journal is never empty, so that an empty one is a damaged one";
  dir.write("m.journal", pending);
  ResumableJob job(journal, "held");
  EXPECT_FALSE(job.find_earlier(header_of(7), 0, "batch"));
  job.start(header_of(7));
  const auto written = read_journal(journal);
  ASSERT_TRUE(written);
  EXPECT_EQ(written->header, header_of(7));
  try {
    ResumableJob second(journal, "another batch is running");
    FAIL() << "the lock did not go over to the fresh journal";
  } catch (const BadInputError&) {
  }
}

// Every journal reaches its name whole, written aside first; an aside file
// of a process killed while it wrote it goes with the next lock, one that
// its writer still holds stays.
TEST(ResumableJob, AsideFilesOfKilledProcessesGoWithTheNextLock) {
  testing::ScratchDir dir;
  const std::string journal = (dir / "m.journal").string();
  dir.write("m.journal.new-12345", "torn head");
  dir.write("m.journal.new-23456", "being written");
  const int writer = ::open((dir / "m.journal.new-23456").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(writer, 0);
  ASSERT_EQ(::flock(writer, LOCK_EX | LOCK_NB), 0);
  dir.write("m.journal.newer", "not an aside file");
  {
    ResumableJob job(journal, "held");
    job.start(header_of(7));
  }
  EXPECT_FALSE(std::filesystem::exists(dir / "m.journal.new-12345"));
  EXPECT_TRUE(std::filesystem::exists(dir / "m.journal.new-23456"));
  EXPECT_TRUE(std::filesystem::exists(dir / "m.journal.newer"));
  ::close(writer);
}

}  // namespace
}  // namespace tonguescan::batch
