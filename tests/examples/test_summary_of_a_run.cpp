// The example client on the data file of a real tonguescan_in run, checked
// against the cell counts that ncdump reads from the same file.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <sstream>
#include <string>

#include "support/scratch_dir.hpp"

namespace tonguescan::testing {
namespace {

namespace fs = std::filesystem;

// Runs tonguescan_in on a copy of the shipped example, then compares what streamer_summary reports
// with counts taken from ncdump's text of the same file. The helper builds the map of streamer
// number to cell count, and the test looks for one summary line per entry.
std::map<int, int> cells_per_streamer_by_ncdump(const fs::path& file) {
  std::string cdl;
  EXPECT_EQ(run_command("ncdump -v STREAMER '" + file.string() + "'", &cdl), 0);
  std::map<int, int> counts;
  // The 11 skips " STREAMER =" itself; the spaces keep the match off the declaration and the
  // attributes in the header.
  std::istringstream values(cdl.substr(cdl.find(" STREAMER =") + 11));
  std::string token;
  while (values >> token) {
    while (!token.empty() && (token.back() == ',' || token.back() == ';')) token.pop_back();
    if (token.empty() || token == "}") continue;
    const int v = std::stoi(token);
    if (v != 0) ++counts[v];
  }
  return counts;
}

TEST(ExampleClient, SummarisesTheShippedExampleRun) {
  ScratchDir dir;
  fs::copy(fs::path(TONGUESCAN_SOURCE_DIR) / "examples/k5_day6_in", dir.path(), fs::copy_options::recursive);
  std::string out;
  ASSERT_EQ(run_command("cd '" + dir.path().string() + "' && '" TONGUESCAN_IN_EXE "'", &out), 0) << out;
  const fs::path file = dir / "streamer_nh320.nc";
  const auto counts = cells_per_streamer_by_ncdump(file);
  ASSERT_FALSE(counts.empty());
  std::string summary;
  ASSERT_EQ(run_command("cd '" + dir.path().string() + "' && '" STREAMER_SUMMARY_EXE "' streamer_nh320.nc", &summary),
            0)
      << summary;
  // The summary prints the highest number, so this holds only if no number is absent: 1 and 3
  // alone would give size 2 against a printed 3.
  EXPECT_NE(summary.find("streamers: " + std::to_string(counts.size()) + "\n"), std::string::npos) << summary;
  for (const auto& [number, cells] : counts) {
    // The plural is fixed, so a streamer of one cell, printed as "1 cell", would not match.
    const std::string line = "  streamer " + std::to_string(number) + ": " + std::to_string(cells) + " cells\n";
    EXPECT_NE(summary.find(line), std::string::npos) << line << summary;
  }
  EXPECT_NE(summary.find("grid: 241 x 121 points, spacing 1.5 x 1.5 degrees"), std::string::npos) << summary;
}

}  // namespace
}  // namespace tonguescan::testing
