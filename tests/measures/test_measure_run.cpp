// The measures of runs made by the detection: what they read from the Run
// (the numbered contour, signed latitudes, the written grid) and the mirror
// symmetry between a contour and its southern image.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "driver/detection.hpp"
#include "measures/measure_run.hpp"
#include "support/scratch_dir.hpp"

namespace tonguescan {
namespace {

namespace fs = std::filesystem;
using testing::ScratchDir;

// Runs the detection in scratch directories on example contours and checks the measures taken from
// the finished Run. One test detects a contour and its southern image and compares the two record
// lists pair by pair; the other checks the identity fields that two input layouts give. Both go
// through detect, which needs the input in place as contours.txt beforehand, because the run is
// given that name relative to the working directory.
fs::path example_contours(const char* name) {
  return fs::path(TONGUESCAN_SOURCE_DIR) / "examples" / name / "contours.txt";
}

// The example contour mirrored into the southern hemisphere: latitudes
// negated, hemisphere code "sh", the other fields as they are.
void write_southern_image(const fs::path& from, const fs::path& to, int lat_field) {
  std::ifstream in(from);
  std::ofstream out(to);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::string w;
    int field = 0;
    std::string mirrored;
    // Words are split on white space and joined again with single blanks, so the copy keeps their
    // order but not their column positions.
    while (words >> w) {
      if (w == "nh") w = "sh";
      // Fields count from 0. The sign is flipped in the text, so no digit is parsed or rounded:
      // 45.5 becomes -45.5 and -3.0 becomes 3.0. The exact latitude comparisons in the test rest
      // on this.
      if (field == lat_field) w = (w[0] == '-') ? w.substr(1) : "-" + w;
      mirrored += (field ? " " : "") + w;
      ++field;
    }
    out << mirrored << "\n";
  }
}

// The records and the outcome of one run, kept together so that a test can hold the records
// against the detection's own counts.
struct Measured {
  MeasuredRun measured;
  RunOutcome outcome;
};

Measured detect(Sense sense, const fs::path& dir, const char* hem) {
  auto run = std::make_unique<Run>();
  Measured m;
  testing::WorkingDir here(dir);
  // The detection has to come first: it fills the Run and also sets the variant in the outcome,
  // which measure_run needs to read that Run.
  detect_run({sense, "contours.txt", "result", hem, 320}, *run, m.outcome);
  EXPECT_EQ(m.outcome.status, 0) << m.outcome.messages;
  m.measured = measure_run(*m.outcome.variant, *run);
  return m;
}

TEST(MeasureRun, SouthernImageMirrorsEveryMeasure) {
  // The number is the latitude's field in each layout: 8 in the outside example, 5 in the inside
  // one.
  for (const auto& [sense, example, lat_field] :
       {std::tuple{Sense::out, "k5_day6_out", 8}, std::tuple{Sense::in, "k5_day6_in", 5}}) {
    SCOPED_TRACE(example);
    ScratchDir north, south;
    fs::copy_file(example_contours(example), north / "contours.txt");
    write_southern_image(example_contours(example), south / "contours.txt", lat_field);
    const Measured n = detect(sense, north.path(), "nh");
    const Measured s = detect(sense, south.path(), "sh");
    ASSERT_GT(n.measured.streamers.size(), 0u);
    ASSERT_EQ(n.measured.streamers.size(), s.measured.streamers.size());
    EXPECT_EQ(n.measured.identity.hemisphere, "nh");
    EXPECT_EQ(s.measured.identity.hemisphere, "sh");
    EXPECT_EQ(static_cast<int>(n.measured.streamers.size()), n.outcome.streamers);
    std::int64_t cells = 0;
    for (std::size_t k = 0; k < n.measured.streamers.size(); ++k) {
      const StreamerRecord& a = n.measured.streamers[k];
      const StreamerRecord& b = s.measured.streamers[k];
      SCOPED_TRACE("streamer " + std::to_string(a.number));
      EXPECT_EQ(a.number, b.number);
      EXPECT_EQ(a.base_start_lon, b.base_start_lon);
      EXPECT_EQ(a.base_start_lat, -b.base_start_lat);
      EXPECT_EQ(a.tip_lat, -b.tip_lat);
      // Negation swaps the ends of a range: 30 to 50 becomes -50 to -30, so the northern minimum
      // pairs with the southern maximum.
      EXPECT_EQ(a.lat_min, -b.lat_max);
      EXPECT_GT(a.lat_min, 0.0);
      EXPECT_NEAR(a.area_km2, b.area_km2, 1e-9 * a.area_km2);
      EXPECT_NEAR(a.along_km, b.along_km, 1e-9);
      EXPECT_NEAR(a.centroid_lat, -b.centroid_lat, 1e-9);
      EXPECT_NEAR(a.centroid_lon, b.centroid_lon, 1e-9);
      EXPECT_NEAR(a.tip_distance_km, b.tip_distance_km, 1e-9);
      // A mirror at the equator turns azimuth z into 180 - z, modulo a full turn. For 30 and 150
      // the argument is 0; for 350 and 190 it is 360, which remainder also brings to 0.
      EXPECT_NEAR(std::remainder(a.axis_azimuth_deg + b.axis_azimuth_deg - 180.0, 360.0), 0.0, 1e-9);
      EXPECT_EQ(a.direction, b.direction);
      EXPECT_EQ(a.tilt, b.tilt);
      EXPECT_EQ(a.cells, b.cells);
      EXPECT_NEAR(a.cells_area_km2, b.cells_area_km2, 1e-9 * a.cells_area_km2);
      cells += a.cells;
    }
    // Every marked cell belongs to one numbered streamer.
    EXPECT_EQ(cells, n.outcome.cells_marked);
  }
}

// Date and source complement each other here: the outside example yields a date and an empty
// source, the inside one a source and an empty date.
TEST(MeasureRun, IdentityOfEachRecordLayout) {
  ScratchDir out_dir, in_dir;
  fs::copy_file(example_contours("k5_day6_out"), out_dir / "contours.txt");
  fs::copy_file(example_contours("k5_day6_in"), in_dir / "contours.txt");
  const RunIdentity dated = detect(Sense::out, out_dir.path(), "nh").measured.identity;
  EXPECT_EQ(dated.input, "contours.txt");
  EXPECT_EQ(dated.output, "result");
  EXPECT_EQ(dated.level, 320);
  EXPECT_EQ(dated.threshold, 2.0f);
  EXPECT_EQ(dated.sense, "outside");
  EXPECT_EQ(dated.date, "2021-01-16 00");
  EXPECT_EQ(dated.source, "");
  const RunIdentity undated = detect(Sense::in, in_dir.path(), "nh").measured.identity;
  EXPECT_EQ(undated.sense, "inside");
  EXPECT_EQ(undated.date, "");
  EXPECT_EQ(undated.source, "k5_20210116_00");
}

}  // namespace
}  // namespace tonguescan
