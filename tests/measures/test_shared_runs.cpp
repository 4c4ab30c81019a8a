// The measures of whole runs on the realistic contours (skipped where the
// shared data is absent): the contour they read is the one the independent
// implementation reports the gridding received (labels.txt), and the cell
// counts are those of the grid it wrote.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "driver/flow.hpp"
#include "measures/measure_run.hpp"
#include "measures/measure_streamers.hpp"
#include "support/scratch_dir.hpp"

namespace tonguescan {
namespace {

namespace fs = std::filesystem;
using testing::ScratchDir;

// Runs the whole program on copies of shared contours and checks its records against two files
// written by an independent implementation. Each case is copied to a scratch directory, run there
// with the variant its name calls for, and measured from the Run in memory. The reported contour
// then goes through measure_streamers together with the run's own grid, and the two record lists
// are compared by position. The cell counts are checked last, against the cells listed in the
// expected files.
struct Labelled {
  std::vector<float> lon{0.0f}, lat{0.0f};
  std::vector<int> label{0};
  int streamers = 0;
};

// "m <entries> streamers <count>", then "k lon lat label" per entry.
Labelled read_labels(const fs::path& file) {
  Labelled l;
  std::ifstream in(file);
  std::string word;
  int m = 0;
  in >> word >> m >> word >> l.streamers;
  int k, label;
  float lon, lat;
  // The entry number is read only to step over it; entries are stored in file order behind the
  // filler in slot 0.
  while (in >> k >> lon >> lat >> label) {
    l.lon.push_back(lon);
    l.lat.push_back(lat);
    l.label.push_back(label);
  }
  // Reading stops at the first entry that does not parse, so comparing with the count in the
  // header catches a short or malformed file.
  EXPECT_EQ(static_cast<int>(l.lon.size()) - 1, m) << file;
  return l;
}

// Cells per streamer number of "i j lon lat value" lines.
std::map<int, std::int64_t> read_streamer_cells(const fs::path& file) {
  // Streamers without a cell get no entry in the map, so a missing number means zero.
  std::map<int, std::int64_t> count;
  std::ifstream in(file);
  int i, j;
  double lon, lat, value;
  while (in >> i >> j >> lon >> lat >> value) ++count[static_cast<int>(std::lround(value))];
  return count;
}

// A last line without a line feed is counted too.
std::int64_t count_lines(const fs::path& file) {
  std::ifstream in(file);
  std::int64_t n = 0;
  std::string line;
  while (std::getline(in, line)) ++n;
  return n;
}

// A case directory may hold several contours; the second name picks the input and also the folder
// of expected results.
struct Case {
  const char* name;
  const char* run_file;
  bool southern;
};

TEST(MeasuresOfWholeRuns, AgreeWithTheReportedContourAndGrid) {
  const fs::path data = testing::shared_data_dir();
  if (data.empty()) GTEST_SKIP() << "no shared contour data on this machine";
  const Case cases[] = {
      {"syn_k5_d06_nh_in", "fort.10", false},           {"syn_k5_d09_nh_out", "fort.10", false},
      {"syn_vpair_d06_nh_out", "fort.10", false},       {"syn_k4k5_d09_nh_in", "fort.10", false},
      {"multi_syn_d06_in", "fort.10.sh320", true},      {"coast_greenland_l_nh_in", "fort.10", false},
      {"coast_greenland_l_shrev_out", "fort.10", true}, {"syn_cateye_d07_nh_in", "fort.10", false},
  };
  int streamers_seen = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + "/" + c.run_file);
    const fs::path expected = data / c.name / "expected" / c.run_file;
    ScratchDir dir;
    // The run works on a copy, so the shared data stays as it is. Copies can inherit read-only
    // modes, so write permission is added before the chosen input replaces fort.10.
    fs::copy(data / c.name, dir.path(), fs::copy_options::recursive);
    for (const auto& e : fs::directory_iterator(dir.path()))
      fs::permissions(e.path(), fs::perms::owner_write, fs::perm_options::add);
    // The chosen contour takes the name fort.10 whatever it was called, as with fort.10.sh320 in
    // the multi_syn case.
    fs::copy_file(data / c.name / c.run_file, dir / "fort.10", fs::copy_options::overwrite_existing);
    // The ending of the directory name selects the variant, so a new case has to end in _in to be
    // run as inside.
    const bool inside = std::string(c.name).ends_with("_in");
    const Variant& v = inside ? inside_variant : outside_variant;
    auto run = std::make_unique<tonguescan::Run>();
    {
      testing::WorkingDir here(dir.path());
      ASSERT_EQ(run_program(v, *run), 0);
    }
    const MeasuredRun got = measure_run(v, *run);
    EXPECT_EQ(got.identity.sense, inside ? "inside" : "outside");
    EXPECT_EQ(got.identity.hemisphere, c.southern ? "sh" : "nh");

    // The same measures from the reported contour (six decimals).
    const Labelled l = read_labels(expected / "labels.txt");
    // This holds pointers into the vectors of l, which must stay unchanged while it is in use. The
    // filler slot is taken off the count.
    const LabelledContour reported{l.lon.data(), l.lat.data(), l.label.data(), static_cast<int>(l.lon.size()) - 1,
                                   c.southern};
    // The span covers the first nx * ny values of the run's grid without copying them, so the Run
    // has to live until the measuring is done.
    const MarkedGrid grid{std::span<const float>(run->str2.data(), static_cast<std::size_t>(v.nx * v.ny)),
                          -180.0f,
                          -90.0f,
                          v.spacing_deg,
                          v.spacing_deg,
                          v.nx,
                          v.ny};
    // Both lists are measured with the same grid, so a difference in shape points to the contour
    // that measure_run took from the Run.
    const auto want = measure_streamers(reported, grid);
    // The sizes are asserted first because the loop indexes both lists with one counter.
    ASSERT_EQ(got.streamers.size(), static_cast<std::size_t>(l.streamers));
    ASSERT_EQ(want.size(), got.streamers.size());
    for (std::size_t s = 0; s < want.size(); ++s) {
      const StreamerRecord& g = got.streamers[s];
      const StreamerRecord& w = want[s];
      SCOPED_TRACE("streamer " + std::to_string(g.number));
      EXPECT_EQ(g.number, static_cast<int>(s) + 1);
      for (auto [a, b] : {std::pair{g.base_start_lon, w.base_start_lon},
                          {g.base_start_lat, w.base_start_lat},
                          {g.base_end_lon, w.base_end_lon},
                          {g.base_end_lat, w.base_end_lat},
                          {g.tip_lon, w.tip_lon},
                          {g.tip_lat, w.tip_lat},
                          {g.lat_min, w.lat_min},
                          {g.lat_max, w.lat_max}}) {
        // Six decimals leave an error of up to 5e-7 in a reported coordinate; the bound adds a
        // little for the rounding to float.
        EXPECT_NEAR(a, b, 6e-7);
      }
      // Errors in many coordinates add up in an area, so this bound is relative, with a small
      // fixed part for tiny streamers.
      EXPECT_NEAR(g.area_km2, w.area_km2, 1e-5 * w.area_km2 + 1e-3);
      EXPECT_NEAR(g.along_km, w.along_km, 1e-3);
      EXPECT_NEAR(g.centroid_lat, w.centroid_lat, 1e-5);
      EXPECT_EQ(g.tilt, w.tilt);
      // Latitudes keep their sign in the south, so the whole streamer must lie below zero there
      // and above it in the north.
      if (c.southern) {
        EXPECT_LT(g.lat_max, 0.0f);
        EXPECT_LT(g.centroid_lat, 0.0);
      } else {
        EXPECT_GT(g.lat_min, 0.0f);
      }
      // A streamer's tongue is long and thin: what the detection kept.
      EXPECT_GE(g.along_km, 2.0 * g.base_length_km - 1e-3);
      ++streamers_seen;
    }
    // Cell counts against the grid the independent implementation wrote.
    std::int64_t total = 0;
    // Inside cases have a cell file with streamer numbers and are checked one by one; outside
    // cases are checked by their total only, one line per cell.
    if (inside) {
      const auto cells = read_streamer_cells(expected / "streamer_cells.tsv");
      for (const StreamerRecord& g : got.streamers) {
        const auto it = cells.find(g.number);
        EXPECT_EQ(g.cells, it == cells.end() ? 0 : it->second) << "streamer " << g.number;
        total += g.cells;
      }
      std::int64_t listed = 0;
      for (const auto& [number, n] : cells) listed += n;
      // The sum also catches cells listed under a number that no record carries, which the loop
      // over the records would miss.
      EXPECT_EQ(total, listed);
    } else {
      for (const StreamerRecord& g : got.streamers) total += g.cells;
      EXPECT_EQ(total, count_lines(expected / "cells.txt"));
    }
    for (const StreamerRecord& g : got.streamers) {
      // Count and area must agree: a streamer without cells has an area of exactly zero.
      if (g.cells > 0) {
        EXPECT_GT(g.cells_area_km2, 0.0);
      } else {
        EXPECT_EQ(g.cells_area_km2, 0.0);
      }
    }
  }
  // Guards against a pass with hardly anything compared: the eight cases together must give at
  // least 11 streamers.
  EXPECT_GT(streamers_seen, 10);
}

}  // namespace
}  // namespace tonguescan
