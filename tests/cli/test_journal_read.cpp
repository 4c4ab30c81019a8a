// The journal reader on journals whose every line carries a valid checksum
// but whose header is not one this program writes (edited by hand and
// signed again, or another program's): such a journal reads as absent, so
// that --resume starts afresh instead of ending the process.
#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include "batch/journal.hpp"
#include "batch/manifest.hpp"
#include "support/scratch_dir.hpp"

namespace tonguescan::batch {
namespace {

std::string signed_line(const std::string& payload) {
  char sum[24];
  std::snprintf(sum, sizeof sum, "%016" PRIx64, digest_of(payload));
  return payload + " " + sum + "\n";
}

TEST(JournalRead, HeaderDigestMustBeAHexNumber) {
  struct Case {
    const char* digest;
    bool readable;
  };
  const Case cases[] = {
      {"00000000deadbeef", true},
      {"ffffffffffffffff", true},
      {"zz", false},
      {"12g4", false},
      {"-1", false},
      {"+1", false},
      {"1ffffffffffffffff", false},  // beyond 64 bits
  };
  testing::ScratchDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.digest);
    const std::string text = signed_line(std::string("tonguescan-journal 1 out 1 1 ") + c.digest + " 0 2 1") +
                             signed_line("O 0 120") + signed_line("R 0 0 2 14 0 300");
    const auto path = dir.write("manifest.journal", text);
    const auto j = read_journal(path.string());
    ASSERT_EQ(j.has_value(), c.readable);
    if (c.readable) {
      EXPECT_EQ(j->records.size(), 1u);
      EXPECT_EQ(j->valid_bytes, text.size());
    }
  }
}

// The records are the runs of the block from its start, in order: one out
// of place (signed, but edited, or copied from another journal) ends the
// journal there, so a resume never skips a run that no record covers.
TEST(JournalRead, RecordsEndAtTheFirstOutOfOrder) {
  const std::string head = signed_line("tonguescan-journal 1 out 1 1 00000000deadbeef 0 4 1") + signed_line("O 0 -1");
  const std::string r0 = signed_line("R 0 0 2 14 0 300"), r1 = signed_line("R 1 0 1 5 0 400");
  testing::ScratchDir dir;
  for (const std::string& wrong : {signed_line("R 2 0 1 5 0 400"), signed_line("R 0 0 1 5 0 400")}) {
    SCOPED_TRACE(wrong);
    const auto j = read_journal(dir.write("manifest.journal", head + r0 + wrong + r1).string());
    ASSERT_TRUE(j.has_value());
    EXPECT_EQ(j->records.size(), 1u);
    EXPECT_EQ(j->valid_bytes, head.size() + r0.size());
  }
}

// For a resume the records end before the first run whose output could not
// be written (status 2), which is run again, with the journal cut back to
// it; runs that failed on their input (status 1) stay done. A journal whose
// header cannot be read is refused; one that was not there is none.
TEST(JournalRead, AResumeRunsAgainFromTheFirstOutputFailure) {
  const std::string head = signed_line("tonguescan-journal 1 out 1 1 00000000deadbeef 0 5 1") + signed_line("O 0 -1");
  const std::string r0 = signed_line("R 0 1 0 0 -1 -1"), p = signed_line("P 77");
  const std::string r1 = signed_line("R 1 0 1 5 0 400"), r2 = signed_line("R 2 2 0 0 -1 -1"),
                    r3 = signed_line("R 3 0 1 5 0 500");
  testing::ScratchDir dir;
  const auto path = dir.write("manifest.journal", head + r0 + p + r1 + r2 + r3).string();
  const auto j = read_journal_to_resume(path, true);
  ASSERT_TRUE(j.has_value());
  ASSERT_EQ(j->records.size(), 2u);
  EXPECT_EQ(j->records[0].status, 1);
  EXPECT_EQ(j->valid_bytes, head.size() + r0.size() + p.size() + r1.size());
  EXPECT_EQ(j->pids, std::vector<long>{77});
  EXPECT_FALSE(read_journal_to_resume((dir / "absent.journal").string(), false).has_value());
  for (const std::string& damaged : {std::string(), head.substr(0, 20), std::string("\x01\x02 noise\n")}) {
    dir.write("manifest.journal", damaged);
    EXPECT_THROW(read_journal_to_resume(path, true), std::runtime_error);
  }
}

}  // namespace
}  // namespace tonguescan::batch
