// The example client streamer_summary, run as a program on grid files
// written by writecdf2d, the routine with which tonguescan_in stores its grid.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "gridding/writecdf2d.hpp"
#include "support/scratch_dir.hpp"

namespace tonguescan {
namespace {

using testing::run_command;

std::string quote(const std::string& s) {
  std::string out = "'";
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// Runs the example in dir on `file`; standard output in *out, standard error in *err.
int summary(const std::filesystem::path& dir, const std::string& file, std::string* out, std::string* err) {
  const std::string err_path = (dir / "stderr.txt").string();
  const int rc = run_command("cd " + quote(dir.string()) + " && " + quote(STREAMER_SUMMARY_EXE) + " " +
                                 quote(file) + " 2>" + quote(err_path),
                             out);
  *err = testing::read_file(err_path);
  return rc;
}

// 5 x 4 cells from lon 10, lat 40 at 2.5 degrees: streamer 1 marks three
// cells, streamer 3 one, streamer 2 none (it went missing in the gridding).
std::vector<float> small_field() {
  std::vector<float> f(20, 0.0f);
  f[1] = 1.0f;
  f[2] = 1.0f;
  f[6] = 1.0f;
  f[18] = 3.0f;
  return f;
}

const char* const small_summary =
    "file: small.nc\n"
    "variables (2): time STREAMER\n"
    "domain: x 10 to 20, y 40 to 47.5, z 1050 to 1050\n"
    "constants file: small.nc_cst\n"
    "grid: 5 x 4 points, spacing 2.5 x 2.5 degrees, from lon 10 lat 40, pole at lon 0 lat 90\n"
    "streamers: 3\n"
    "  streamer 1: 3 cells\n"
    "  streamer 2: 0 cells\n"
    "  streamer 3: 1 cell\n";

TEST(StreamerSummary, SummarisesASmallGridFile) {
  testing::ScratchDir dir;
  {
    testing::WorkingDir here(dir.path());
    writecdf2d("small.nc", "STREAMER", small_field(), 0.0f, 2.5f, 2.5f, 10.0f, 40.0f, 5, 4, 1, 1);
  }
  std::string out, err;
  EXPECT_EQ(summary(dir.path(), "small.nc", &out, &err), 0) << err;
  EXPECT_EQ(out, small_summary);
  EXPECT_EQ(err, "");
}

TEST(StreamerSummary, FindsTheConstantsFileBesideTheDataFileFromElsewhere) {
  testing::ScratchDir dir;
  std::filesystem::create_directory(dir / "run");
  {
    testing::WorkingDir here(dir / "run");
    writecdf2d("small.nc", "STREAMER", small_field(), 0.0f, 2.5f, 2.5f, 10.0f, 40.0f, 5, 4, 1, 1);
  }
  std::string out, err;
  EXPECT_EQ(summary(dir.path(), "run/small.nc", &out, &err), 0) << err;
  EXPECT_NE(out.find("constants file: run/small.nc_cst\n"), std::string::npos) << out;
  EXPECT_NE(out.find("spacing 2.5 x 2.5 degrees"), std::string::npos) << out;
}

TEST(StreamerSummary, TheGridOfTonguescanInWithNoStreamer) {
  testing::ScratchDir dir;
  {
    testing::WorkingDir here(dir.path());
    // What tonguescan_in passes, on a grid without any streamer.
    writecdf2d(std::string("streamer_nh320.nc") + std::string(183, ' '),
               std::string("STREAMER") + std::string(192, ' '), std::vector<float>(241 * 121, 0.0f), 0.0f,
               1.5f, 1.5f, -180.0f, -90.0f, 241, 121, 1, 1);
  }
  std::string out, err;
  EXPECT_EQ(summary(dir.path(), "streamer_nh320.nc", &out, &err), 0) << err;
  EXPECT_EQ(out,
            "file: streamer_nh320.nc\n"
            "variables (2): time STREAMER\n"
            "domain: x -180 to 180, y -90 to 90, z 1050 to 1050\n"
            "constants file: streamer_nh320.nc_cst\n"
            "grid: 241 x 121 points, spacing 1.5 x 1.5 degrees, from lon -180 lat -90, pole at lon 0 lat 90\n"
            "streamers: 0\n");
}

TEST(StreamerSummary, AFileThatCannotBeReadEndsWithStatusOne) {
  testing::ScratchDir dir;
  std::string out, err;
  EXPECT_EQ(summary(dir.path(), "missing.nc", &out, &err), 1);
  EXPECT_NE(err.find("streamer_summary: cannot read the data file missing.nc\n"), std::string::npos) << err;
  EXPECT_EQ(summary(dir.path(), "", &out, &err), 1);
}

}  // namespace
}  // namespace tonguescan
