// tonguescan_in from end to end: the data file and constants file it writes,
// read with the real ncdump, against the layout written out by hand, and the
// stored STREAMER values against the grid that the run produced.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "../datafile/write_support.hpp"
#include "driver/flow.hpp"
#include "driver/run.hpp"
#include "driver/variant.hpp"
#include "support/scratch_dir.hpp"

namespace tonguescan::testing {
namespace {

namespace fs = std::filesystem;

std::string expected_header(const std::string& cdl_name, const std::string& output) {
  return "netcdf " + cdl_name +
         " {\n"
         "dimensions:\n"
         "\tdimx_STREAMER = 241 ;\n"
         "\tdimy_STREAMER = 121 ;\n"
         "\tdimz_STREAMER = 1 ;\n"
         "\ttime = UNLIMITED ; // (1 currently)\n"
         "variables:\n"
         "\tfloat time(time) ;\n"
         "\tfloat STREAMER(time, dimz_STREAMER, dimy_STREAMER, dimx_STREAMER) ;\n"
         "\t\tSTREAMER:xmin = -180.f ;\n"
         "\t\tSTREAMER:xmax = 180.f ;\n"
         "\t\tSTREAMER:xstag = 0.f ;\n"
         "\t\tSTREAMER:ymin = -90.f ;\n"
         "\t\tSTREAMER:ymax = 90.f ;\n"
         "\t\tSTREAMER:ystag = 0.f ;\n"
         "\t\tSTREAMER:zmin = 1050.f ;\n"
         "\t\tSTREAMER:zmax = 1050.f ;\n"
         "\t\tSTREAMER:zstag = 0.f ;\n"
         "\t\tSTREAMER:missing_data = -999.99f ;\n"
         "\n"
         "// global attributes:\n"
         "\t\t:domxmin = -180.f ;\n"
         "\t\t:domxmax = 180.f ;\n"
         "\t\t:domymin = -90.f ;\n"
         "\t\t:domymax = 90.f ;\n"
         "\t\t:domzmin = 1050.f ;\n"
         "\t\t:domzmax = 1050.f ;\n"
         "\t\t:domamin = 0.f ;\n"
         "\t\t:domamax = 0.f ;\n"
         "\t\t:constants_file_name = \"" +
         output +
         "_cst\" ;\n"
         "}\n";
}

std::string expected_constants(const std::string& cdl_name) {
  return "netcdf " + cdl_name +
         " {\n"
         "dimensions:\n"
         "\tnx = 241 ;\n\tny = 121 ;\n\tnz = 1 ;\n"
         "variables:\n"
         "\tfloat pollon ;\n\tfloat pollat ;\n"
         "\tfloat aklev(nz) ;\n\tfloat bklev(nz) ;\n\tfloat aklay(nz) ;\n\tfloat bklay(nz) ;\n"
         "\tfloat lonmin ;\n\tfloat lonmax ;\n\tfloat latmin ;\n\tfloat latmax ;\n"
         "\tfloat dellon ;\n\tfloat dellat ;\n"
         "\tint starty ;\n\tint startm ;\n\tint startd ;\n\tint starth ;\n\tint starts ;\n"
         "\tint dattyp ;\n\tint datver ;\n\tint cstver ;\n"
         "data:\n\n"
         " pollon = 0 ;\n\n pollat = 90 ;\n\n"
         " aklev = 0 ;\n\n bklev = 0 ;\n\n aklay = 0 ;\n\n bklay = 0 ;\n\n"
         " lonmin = -180 ;\n\n lonmax = 180 ;\n\n latmin = -90 ;\n\n latmax = 90 ;\n\n"
         " dellon = 1.5 ;\n\n dellat = 1.5 ;\n\n"
         " starty = 0 ;\n\n startm = 0 ;\n\n startd = 0 ;\n\n starth = 0 ;\n\n starts = 0 ;\n\n"
         " dattyp = 1 ;\n\n datver = 0 ;\n\n cstver = 0 ;\n"
         "}\n";
}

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
  EXPECT_EQ(ncdump("-h", data), expected_header(cdl_name(output), output));
  EXPECT_EQ(ncdump_values(data, "time"), std::vector<std::string>{"0"});
  EXPECT_EQ(ncdump("-k", constants), "classic\n");
  EXPECT_EQ(ncdump("", constants), expected_constants(cdl_name(output + "_cst")));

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
