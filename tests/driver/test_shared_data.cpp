// Both programs on every realistic contour of the development machines'
// shared data (skipped where it is absent). The benchmark-sized cases are
// left to the benchmark.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/scratch_dir.hpp"

namespace tonguescan::testing {
namespace {

namespace fs = std::filesystem;

// Runs the built programs on the shared cases and checks the form of what they write. index_rows
// turns index.tsv into rows, leaving out names that begin with bench_, and the test gives each row
// a fresh scratch directory with its run file as fort.10. The row's layout picks the program,
// while its hemisphere, level and selected count predict the echo line and the cell lines.
struct IndexRow {
  std::string case_name, layout, run_file, hem, level;
  int selected = 0;
};

std::vector<IndexRow> index_rows(const fs::path& data) {
  std::vector<IndexRow> rows;
  std::ifstream in(data / "index.tsv");
  std::string line;
  std::getline(in, line);  // header
  // Columns are read by position, so their order in index.tsv matters. A short line leaves the
  // later fields empty, and atoi then makes selected 0.
  while (std::getline(in, line)) {
    std::istringstream f(line);
    IndexRow r;
    std::string selected;
    std::getline(f, r.case_name, '\t');
    std::getline(f, r.layout, '\t');
    std::getline(f, r.run_file, '\t');
    std::getline(f, r.hem, '\t');
    std::getline(f, r.level, '\t');
    std::getline(f, selected, '\t');
    r.selected = std::atoi(selected.c_str());
    if (r.case_name.rfind("bench_", 0) != 0) rows.push_back(r);
  }
  return rows;
}

TEST(SharedData, BothProgramsRunEveryCase) {
  const fs::path data = shared_data_dir();
  if (data.empty()) GTEST_SKIP() << "no shared contour data on this machine";
  const auto rows = index_rows(data);
  ASSERT_FALSE(rows.empty());
  for (const IndexRow& r : rows) {
    SCOPED_TRACE(r.case_name + "/" + r.run_file);
    ScratchDir dir;
    fs::copy(data / r.case_name, dir.path(), fs::copy_options::recursive);
    // Copies can be read-only like their sources, and the overwrite of an existing fort.10 below
    // needs write permission. Entries inside subdirectories keep their mode.
    for (const auto& e : fs::directory_iterator(dir.path()))
      fs::permissions(e.path(), fs::perms::owner_write, fs::perm_options::add);
    fs::copy_file(data / r.case_name / r.run_file, dir / "fort.10", fs::copy_options::overwrite_existing);
    std::string out_name;
    {
      std::ifstream f(dir / "fort.10");
      std::getline(f, out_name);
      // The second read replaces the first, so out_name ends up as line two of fort.10.
      std::getline(f, out_name);
    }
    const bool inside = r.layout == "A";
    const std::string program =
        std::string(TONGUESCAN_BINARY_DIR) + "/driver/" + (inside ? "tonguescan_in" : "tonguescan_out");
    std::string out;
    const int status = run_command("cd '" + dir.path().string() + "' && '" + program + "'", &out);
    // A fatal assertion leaves the whole test, so the rows after a failing one do not run.
    ASSERT_EQ(status, 0) << out;
    // The echo line, then at most missing-streamer reports.
    std::istringstream lines(out);
    std::string line;
    std::getline(lines, line);
    EXPECT_NE(line.find(" " + r.hem + " "), std::string::npos) << line;
    while (std::getline(lines, line)) EXPECT_EQ(line, " Error in gridding... Missing streamer");
    ASSERT_TRUE(fs::exists(dir / out_name));
    if (inside) {
      std::string header;
      EXPECT_EQ(run_command("ncdump -h '" + (dir / out_name).string() + "'", &header), 0);
      EXPECT_NE(header.find("float STREAMER(time, dimz_STREAMER, dimy_STREAMER, dimx_STREAMER)"), std::string::npos)
          << header;
      EXPECT_TRUE(fs::exists(dir / (out_name + "_cst")));
    } else {
      std::istringstream cells(read_file(dir / out_name));
      int count = 0;
      while (std::getline(cells, line)) {
        ++count;
        ASSERT_EQ(line.size(), 55u) << line;
        // The level is right-aligned in five columns: "nh" and "320" give " nh  320", eight
        // characters.
        EXPECT_EQ(line.substr(14, 8), " " + r.hem + std::string(5 - r.level.size(), ' ') + r.level);
      }
      // Cells must appear exactly when the index says that points were selected.
      EXPECT_EQ(count == 0, r.selected == 0);
    }
  }
}

}  // namespace
}  // namespace tonguescan::testing
