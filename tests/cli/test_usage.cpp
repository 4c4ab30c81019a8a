// The command line: help, version, usage errors (status 64, one line), and
// the manifest's malformed lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "batch/manifest.hpp"
#include "batch/shard.hpp"
#include "cli/cli_support.hpp"
#include "support/scratch_dir.hpp"

namespace tonguescan::testing {
namespace {

// Checks the program from the outside and two of its parts from the inside. The first three tests
// run the command line through tonguescan() in a scratch directory and judge it by exit status,
// the two output streams and the files left there. The manifest and shard tests call the batch
// functions directly, since line numbers, digests and block bounds are easier to compare as
// values. Most tests walk a table of cases and trace the current one, so a failure names its input
// and the remaining cases still run.
TEST(Usage, ErrorsAreOneLineAndStatus64) {
  struct Case {
    const char* args;
    // Text that standard error must contain. An empty string is found in any text, so those cases
    // fix only the status and the shape of the message.
    const char* says;
  };
  const Case cases[] = {
      {"", "subcommand"},
      {"--frobnicate", ""},
      {"run --sense in --contours c --output o --hem nh", "--level"},
      {"run --sense in --contours c --output o --hem nh --level x", "--level"},
      {"run --sense sideways --contours c --output o --hem nh --level 1", "--sense"},
      {"run --sense in --contours c --output o --hem nh --level 1 --extra", "--extra"},
      {"batch --sense out", "MANIFEST"},
      {"batch --sense out --jobs 0 m", "--jobs: expected a whole number of worker threads from 1 to 4096, got \"0\""},
      {"batch --sense out --jobs -3 m", "whole number of worker threads from 1 to 4096"},
      {"batch --sense out --jobs", "--jobs"},
      {"batch --sense out --shard 3/2 m", "--shard"},
      {"batch --sense out --shard 0/2 m", "--shard"},
      {"batch --sense out --shard two m", "--shard"},
      {"batch --sense out --quiet --progress m", ""},
      {"merge m", "--shards"},
      // Empty numbers are not 0; ranges and values are said in words, not
      // in hundreds of digits.
      {"run --sense in --contours c --output o --hem nh --level ''", "--level: an empty value is not a number"},
      {"batch --sense out --jobs '' m", "--jobs"},
      {"batch --sense out --jobs 99999999999 m", "whole number of worker threads from 1 to 4096"},
      {"batch --sense out --jobs 1e3 m", "whole number of worker threads from 1 to 4096"},
      {"merge --shards '' m", "--shards"},
      {"contour --field f --var v --layout B --output o --threshold ''", "--threshold: an empty value"},
      {"contour --field f --var v --layout B --output o --threshold 1e300", "within the range of a 32-bit float"},
      {"contour --field f --var v --layout B --output o --threshold nan", "--threshold"},
      {"contour --field f --var v --layout B --output o --threshold inf", "--threshold"},
      {"climatology --field f --var v --sense in --output o --threshold 1e39", "within the range of a 32-bit float"},
      {"contour --field f --var v --layout B --output o --threshold 1 --spacing-km ''", "--spacing-km"},
      {"contour --field f --var v --layout B --output o --threshold 1 --spacing-km 0", "--spacing-km"},
      {"climatology --field f --var v --sense in --output o --threshold 1 --jobs ''", "--jobs"},
      {"climatology --field f --var v --sense in --output o --threshold 1 --jobs 0", "from 1 to 4096"},
      // A first word that is no subcommand says so.
      {"garbage", "\"garbage\" is not a subcommand"},
      {"garbage --sense in", "\"garbage\" is not a subcommand"},
  };
  ScratchDir dir;
  // The cases that name m find an existing, empty manifest, so their error has to come from the
  // arguments and not from a file that is absent.
  dir.write("m", "");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    const CommandResult r = tonguescan(dir.path(), c.args);
    EXPECT_EQ(r.status, 64);
    // Exactly one newline: a silent failure counts 0, and a message followed by a usage text
    // counts more.
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    // Written out in full, 1e300 alone takes 301 digits and would break this bound.
    EXPECT_LT(r.err.size(), 200u) << r.err;
    EXPECT_EQ(r.out, "");
  }
}

TEST(Usage, HelpAndVersionRunNothing) {
  ScratchDir dir;
  for (const char* args : {"--help", "run --help", "batch --help", "merge --help"}) {
    SCOPED_TRACE(args);
    const CommandResult r = tonguescan(dir.path(), args);
    EXPECT_EQ(r.status, 0);
    // Either stream may carry the help text; only its presence and status 0 are fixed.
    EXPECT_NE((r.out + r.err).find("Usage"), std::string::npos);
  }
  const CommandResult v = tonguescan(dir.path(), "--version");
  EXPECT_EQ(v.status, 0);
  // A search backwards from position 0 can match only at the very start, so this is a prefix test.
  EXPECT_EQ(v.out.rfind("tonguescan ", 0), 0u) << v.out;
  // The directory is shared by all the calls above, so one file left by any of them fails here.
  EXPECT_TRUE(snapshot(dir.path()).empty());
}

TEST(Usage, OptionsInAnyOrderBeforeTheManifest) {
  ScratchDir a, b;
  const auto runs = mixed_runs(a.path(), false);
  // The copy is taken before either batch runs, so both start from the same input and any
  // difference afterwards comes from the option order.
  copy_dir(a.path(), b.path());
  a.write("manifest", manifest_text({runs[0], runs[1]}));
  b.write("manifest", manifest_text({runs[0], runs[1]}));
  const CommandResult x = tonguescan(a.path(), "batch --quiet --jobs 2 --sense out manifest");
  const CommandResult y = tonguescan(b.path(), "batch --sense out --quiet --jobs 2 manifest");
  EXPECT_EQ(x.status, 0);
  EXPECT_EQ(x.out, y.out);
  // Equal standard output is not enough: the files the two batches leave behind must agree as
  // well.
  EXPECT_EQ(snapshot(a.path()), snapshot(b.path()));
}

TEST(Manifest, MalformedLinesAreFailedRunsWithTheirLineNumber) {
  struct Case {
    const char* line;
    const char* error;  // empty: a valid run
  };
  const Case cases[] = {
      {"c.txt\to.txt\tnh\t320", ""},
      {"c.txt\to.txt\tnh\t-5\r", ""},
      {"a b.txt\to.txt\tn\t320", ""},
      {"c.txt o.txt nh 320", "expected 4 fields"},
      {"c.txt\to.txt\tnh", "expected 4 fields"},
      {"c.txt\to.txt\tnh\t320\textra", "expected 4 fields"},
      {"c.txt\to.txt\tnh\t3.5", "level \"3.5\" is not an integer"},
      {"c.txt\to.txt\tnh\t99999999999", "is not an integer"},
      {"c.txt\to.txt\tnh\t", "is not an integer"},
      {"\to.txt\tnh\t320", "contour file name is empty"},
      {"c.txt\t\tnh\t320", "output file name is empty"},
      {"c.txt\to\x01.txt\tnh\t320", "control character"},
      {"c.txt\to.txt\tnhx\t320", "1 or 2 characters"},
      {"c.txt\to.txt\t\t320", "1 or 2 characters"},
  };
  std::string text = "# header\n\n";
  for (const Case& c : cases) text += std::string(c.line) + "\n";
  const batch::Manifest m = batch::parse_manifest(text, Sense::out);
  // Fatal on a mismatch, because the loop and the checks after it index entries and cases side by
  // side.
  ASSERT_EQ(m.entries.size(), std::size(cases));
  for (std::size_t k = 0; k < m.entries.size(); ++k) {
    SCOPED_TRACE(cases[k].line);
    EXPECT_EQ(m.entries[k].line, static_cast<int>(k) + 3);
    // Valid lines need an equality check, as searching for an empty string would succeed on any
    // error.
    if (*cases[k].error == '\0') {
      EXPECT_EQ(m.entries[k].error, "");
    } else {
      EXPECT_NE(m.entries[k].error.find(cases[k].error), std::string::npos) << m.entries[k].error;
    }
  }
  // Fields are split at tabs only, so a space inside a file name survives.
  EXPECT_EQ(m.entries[2].request.contour_file, "a b.txt");
  // This line ends in a carriage return, which must not spoil the last field.
  EXPECT_EQ(m.entries[1].request.level, -5);
  // One more line changes the digest, even though that line is itself malformed.
  EXPECT_NE(batch::parse_manifest(text + "x\n", Sense::out).digest, m.digest);
}

TEST(Shard, BlocksFollowEachOtherAndCoverAllRuns) {
  for (std::size_t count : {0u, 1u, 5u, 7u, 100u}) {
    for (int n : {1, 2, 3, 8}) {
      // End of the previous block. Requiring each block to start here rules out both gaps and
      // overlaps.
      std::size_t next = 0;
      for (int k = 1; k <= n; ++k) {
        const auto [first, end] = batch::shard_block(count, {k, n});
        EXPECT_EQ(first, next);
        // With 7 runs and 3 shards no block may exceed 7 / 3 + 1 = 3 runs. The subtraction is
        // unsigned, so an end before first wraps to a huge value and fails too.
        EXPECT_LE(end - first, count / static_cast<std::size_t>(n) + 1);
        next = end;
      }
      // Starting at 0, joined end to end and ending at count, the blocks hold each run once. With
      // more shards than runs, as 5 over 8, some blocks are empty.
      EXPECT_EQ(next, count);
    }
  }
  // Refused are a count of zero, a missing slash and a negative shard; the last shard, 3/3, is
  // accepted because shards count from 1 to n inclusive.
  EXPECT_FALSE(batch::parse_shard("1/0"));
  EXPECT_FALSE(batch::parse_shard("2"));
  EXPECT_FALSE(batch::parse_shard("-1/3"));
  ASSERT_TRUE(batch::parse_shard("3/3"));
  EXPECT_EQ(batch::shard_output("o.txt", {2, 5}), "o.txt.shard-2-of-5");
}

// A shard's journal records its block, and --resume refuses a journal of
// another block: the split must stay the same from build to build, or the
// shards of a job array resumed after an upgrade all refuse. Shard k of n
// starts at floor(count (k - 1) / n); a short block comes first.
TEST(Shard, BlocksStartAtTheRoundedDownShareOfTheRuns) {
  struct Case {
    std::size_t count;
    int n;
    std::vector<std::size_t> starts;  // of shards 1..n, then count
  };
  // For 7 runs in 3 shards the starts are floor(7 / 3) = 2 and floor(14 / 3) = 4, giving blocks of
  // 2, 2 and 3 runs. For 1 run in 3 shards the first two blocks are empty and the third takes the
  // run.
  const Case cases[] = {
      {1, 3, {0, 0, 0, 1}}, {2, 3, {0, 0, 1, 2}},      {5, 2, {0, 2, 5}},
      {7, 3, {0, 2, 4, 7}}, {10, 4, {0, 2, 5, 7, 10}}, {3, 3, {0, 1, 2, 3}},
  };
  for (const Case& c : cases) {
    for (int k = 1; k <= c.n; ++k) {
      SCOPED_TRACE(::testing::Message() << "shard " << k << " of " << c.n << ", " << c.count << " runs");
      const auto [first, end] = batch::shard_block(c.count, {k, c.n});
      EXPECT_EQ(first, c.starts[static_cast<std::size_t>(k - 1)]);
      // starts has n + 1 values, so the end of shard k is read as the start of shard k + 1, and
      // the last shard ends at count.
      EXPECT_EQ(end, c.starts[static_cast<std::size_t>(k)]);
    }
  }
}

}  // namespace
}  // namespace tonguescan::testing
