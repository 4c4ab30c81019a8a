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
  const int rc = run_command(
      "cd " + quote(dir.string()) + " && " + quote(STREAMER_SUMMARY_EXE) + " " + quote(file) + " 2>" + quote(err_path),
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
               std::string("STREAMER") + std::string(192, ' '), std::vector<float>(241 * 121, 0.0f), 0.0f, 1.5f, 1.5f,
               -180.0f, -90.0f, 241, 121, 1, 1);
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

// Files that claim more than they hold end in a report, not in an
// allocation or a loop sized by the claim.
TEST(StreamerSummary, AHeaderClaimingAHugeGridIsRefused) {
  testing::ScratchDir dir;
  {
    testing::WorkingDir here(dir.path());
    writecdf2d("small.nc", "STREAMER", small_field(), 0.0f, 2.5f, 2.5f, 10.0f, 40.0f, 5, 4, 1, 1);
  }
  // The same layout, 100000 x 100000 cells and no record: a few hundred bytes.
  const std::string cdl =
      "netcdf huge {\ndimensions:\n dimx_STREAMER = 100000 ;\n dimy_STREAMER = 100000 ;\n"
      " dimz_STREAMER = 1 ;\n time = UNLIMITED ;\nvariables:\n float time(time) ;\n"
      " float STREAMER(time, dimz_STREAMER, dimy_STREAMER, dimx_STREAMER) ;\n"
      "  STREAMER:missing_data = -999.99f ;\n:domxmin = 10.f ; :domxmax = 20.f ;\n"
      ":constants_file_name = \"small.nc_cst\" ;\n}\n";
  dir.write("huge.cdl", cdl);
  ASSERT_EQ(run_command("cd " + quote(dir.path().string()) + " && ncgen -k classic -o huge.nc huge.cdl"), 0);
  std::string out, err;
  EXPECT_EQ(summary(dir.path(), "huge.nc", &out, &err), 1) << out;
  EXPECT_EQ(err, "streamer_summary: STREAMER claims 100000 x 100000 x 1 cells, more than huge.nc holds\n");

  // One header byte changed in a real file: the x size 5 becomes 0x45, and
  // the file no longer holds the grid its header claims.
  std::string bytes = testing::read_file(dir / "small.nc");
  const std::string dim = std::string("dimx_STREAMER") + std::string(3, '\0') + std::string(3, '\0') + "\x05";
  const auto at = bytes.find(dim);
  ASSERT_NE(at, std::string::npos);
  bytes[at + dim.size() - 1] = 0x45;
  dir.write("changed.nc", bytes);
  EXPECT_EQ(summary(dir.path(), "changed.nc", &out, &err), 1);
  EXPECT_NE(err.find("streamer_summary: cannot read the data file changed.nc\n"), std::string::npos) << err;
}

TEST(StreamerSummary, HugeCellValuesAreBoundedWork) {
  testing::ScratchDir dir;
  std::vector<float> f = small_field();
  // Streamer numbers are 32-bit labels: 5e6 is one (far beyond any real
  // count), 1e18, 1e30 and negative values are none.
  f[3] = 5e6f;
  f[4] = -5.0f;
  f[5] = 1e30f;
  f[7] = 1e18f;
  {
    testing::WorkingDir here(dir.path());
    writecdf2d("small.nc", "STREAMER", f, 0.0f, 2.5f, 2.5f, 10.0f, 40.0f, 5, 4, 1, 1);
  }
  std::string out, err;
  EXPECT_EQ(summary(dir.path(), "small.nc", &out, &err), 0) << err;
  const std::string tail = out.substr(out.find("streamers:"));
  EXPECT_EQ(tail,
            "streamers: 5000000\n"
            "  streamer 1: 3 cells\n"
            "  streamer 2: 0 cells\n"
            "  streamer 3: 1 cell\n"
            "  streamers 4 to 4999999: 0 cells\n"
            "  streamer 5000000: 1 cell\n"
            "cells holding no streamer number: 3\n");
}

}  // namespace
}  // namespace tonguescan
