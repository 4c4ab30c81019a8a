// tonguescan_in from end to end: the data file and constants file it writes,
// read with the real ncdump, against the layout written out by hand, and the
// stored STREAMER values against the grid that the run produced.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "datafile/write_support.hpp"
#include "driver/flow.hpp"
#include "driver/run.hpp"
#include "driver/variant.hpp"
#include "gridding/streamer_file_cdl.hpp"
#include "support/scratch_dir.hpp"

namespace tonguescan::testing {
namespace {

namespace fs = std::filesystem;

// ncdump names a file after its base name without the last extension.
std::string cdl_name(const std::string& file) { return fs::path(file).stem().string(); }

// Copies a case, runs tonguescan_in in-process on it and checks both files.
void check_case(const fs::path& source) {
  SCOPED_TRACE(source.string());
  ScratchDir dir;
  fs::copy(source, dir.path(), fs::copy_options::recursive);
  std::string output;
  {
    std::string fort10 = read_file(dir / "fort.10");
    std::size_t first = fort10.find('\n');
    output = fort10.substr(first + 1, fort10.find('\n', first + 1) - first - 1);
    while (!output.empty() && (output.back() == ' ' || output.back() == '\r')) output.pop_back();
  }
  fs::remove(dir / output);  // a shipped output would otherwise be replaced unseen

  auto run = std::make_unique<Run>();
  int status = 0;
  {
    WorkingDir here(dir.path());
    ::testing::internal::CaptureStdout();
    status = run_program(inside_variant, *run);
    ::testing::internal::GetCapturedStdout();
  }
  ASSERT_EQ(status, 0);

  const fs::path data = dir / output;
  const fs::path constants = dir / (output + "_cst");
  EXPECT_EQ(ncdump("-k", data), "classic\n");
  EXPECT_EQ(ncdump("-h", data), streamer_file_header(cdl_name(output), output + "_cst"));
  EXPECT_EQ(ncdump_values(data, "time"), std::vector<std::string>{"0"});
  EXPECT_EQ(ncdump("-k", constants), "classic\n");
  EXPECT_EQ(ncdump("", constants), streamer_constants_file(cdl_name(output + "_cst")));

  const std::vector<std::string> stored = ncdump_values(data, "STREAMER");
  ASSERT_EQ(stored.size(), 241u * 121u);
  for (std::size_t k = 0; k < stored.size(); ++k) {
    ASSERT_NE(stored[k], "_") << "cell " << k;
    ASSERT_EQ(dumped_float(stored[k]), run->str2[k]) << "cell " << k;
  }
}

TEST(DataFileEndToEnd, TheShippedExample) { check_case(fs::path(TONGUESCAN_SOURCE_DIR) / "examples/k5_day6_in"); }

TEST(DataFileEndToEnd, TheSharedInsideCases) {
  const fs::path shared = shared_data_dir();
  if (shared.empty()) GTEST_SKIP() << "no shared data";
  int cases = 0;
  for (const auto& entry : fs::directory_iterator(shared)) {
    const std::string name = entry.path().filename().string();
    if (name.size() < 3 || name.substr(name.size() - 3) != "_in" || !fs::exists(entry.path() / "fort.10")) continue;
    // The benchmark cases resample the synthetic curves: slow, and nothing
    // new for the file layout.
    if (name.rfind("bench_", 0) == 0) continue;
    check_case(entry.path());
    ++cases;
  }
  EXPECT_GT(cases, 0);
}

}  // namespace
}  // namespace tonguescan::testing
