// The journal reader on journals whose every line carries a valid checksum
// but whose header is not one this program writes (edited by hand and
// signed again, or another program's): such a journal reads as absent, so
// that --resume starts afresh instead of ending the process.
#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <string>

#include "cli/journal.hpp"
#include "cli/manifest.hpp"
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

}  // namespace
}  // namespace tonguescan::batch
