// A measured run as one line of text reads back bit for bit; a torn or
// damaged line never reads as a run.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "measures/run_line.hpp"

namespace tonguescan {
namespace {

// Builds the run both tests work on. Its values are picked to be hard to carry through text, and
// the damage test searches the written line for some of them, such as the hemisphere "sh" and the
// 450 cells of the third streamer, so changing a value here can break the replacements there.
RunLine sample() {
  RunLine line;
  line.index = 123456789;
  line.time = 1.0 / 3.0;
  RunIdentity& id = line.run.identity;
  // Comma, quotes, spaces and a line feed inside one name: none of them may split the line or end
  // it early.
  id.input = "field, \"odd\" name.nc\nsecond line";
  id.output = "out dir/clim.nc";
  id.hemisphere = "sh";
  id.level = -320;
  id.threshold = 0.1f;
  id.sense = "inside";
  id.date = "2021-01-16 06";
  for (int n = 1; n <= 3; ++n) {
    StreamerRecord s;
    s.number = n;
    s.base_start_lon = -179.99999 / n;
    // Negative zero equals 0.0 under ==, so only the bit comparison notices a lost sign.
    s.base_start_lat = -0.0;
    s.base_end_lon = 1e-300;
    s.base_end_lat = -89.5;
    // The next double above 100, about 1.4e-14 away: written with 15 significant digits it would
    // read back as 100.
    s.base_length_km = std::nextafter(100.0, 200.0);
    s.along_km = 2890.29412345678;
    s.width_km = std::numeric_limits<double>::denorm_min();
    s.area_km2 = 331103.886 * n;
    s.centroid_lon = 164.394838;
    s.centroid_lat = -44.198745;
    s.tip_lon = 159.498993;
    s.tip_lat = -37.2491;
    s.tip_distance_km = 1359.157;
    s.lat_min = -51.683498;
    s.lat_max = -37.2491;
    // The last double below 360, which 15 significant digits would turn into 360.
    s.axis_azimuth_deg = 359.99999999999994;
    s.direction = n == 2 ? AxisDirection::poleward : AxisDirection::equatorward;
    s.tilt = n == 3 ? Tilt::anticyclonic : Tilt::cyclonic;
    s.cells = 150 * n;
    s.cells_area_km2 = 330226.847;
    // What lies under it: none for the first, NaN (no valid cell) among them.
    for (int c = 1; c < n * 3; ++c) s.contents.push_back(c == 4 ? std::numeric_limits<double>::quiet_NaN() : 0.1 * c);
    // The three records carry 2, 5 and 8 contents, so their lengths differ within one line.
    line.run.streamers.push_back(s);
  }
  return line;
}

// Compares the bytes because == would fail on a NaN that came back intact and would pass 0.0 for
// -0.0.
bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

TEST(RunLine, ReadsBackBitForBit) {
  const RunLine a = sample();
  const std::string text = run_line(a);
  // find gives the first line feed, so this also shows that the one inside the input name was not
  // written raw.
  ASSERT_EQ(text.find('\n'), text.size() - 1);
  const auto b = parse_run_line(text);
  ASSERT_TRUE(b.has_value());
  EXPECT_EQ(b->index, a.index);
  EXPECT_TRUE(same_bits(b->time, a.time));
  const RunIdentity &x = a.run.identity, &y = b->run.identity;
  EXPECT_EQ(y.input, x.input);
  EXPECT_EQ(y.output, x.output);
  EXPECT_EQ(y.hemisphere, x.hemisphere);
  EXPECT_EQ(y.level, x.level);
  EXPECT_EQ(y.threshold, x.threshold);
  EXPECT_EQ(y.sense, x.sense);
  EXPECT_EQ(y.date, x.date);
  // sample() leaves the source unset, and the run read back must hold an empty one.
  EXPECT_EQ(y.source, "");
  // Stops the test on a mismatch, since the loop indexes both lists by the size of the first.
  ASSERT_EQ(b->run.streamers.size(), a.run.streamers.size());
  for (std::size_t k = 0; k < a.run.streamers.size(); ++k) {
    const StreamerRecord &s = a.run.streamers[k], &t = b->run.streamers[k];
    EXPECT_EQ(t.number, s.number);
    EXPECT_EQ(t.direction, s.direction);
    EXPECT_EQ(t.tilt, s.tilt);
    EXPECT_EQ(t.cells, s.cells);
    // The first element spells out std::pair to fix the type of the list; the bare braces after it
    // convert to that type.
    for (const auto& [u, v] : {std::pair{s.base_start_lon, t.base_start_lon},
                               {s.base_start_lat, t.base_start_lat},
                               {s.base_end_lon, t.base_end_lon},
                               {s.base_end_lat, t.base_end_lat},
                               {s.base_length_km, t.base_length_km},
                               {s.along_km, t.along_km},
                               {s.width_km, t.width_km},
                               {s.area_km2, t.area_km2},
                               {s.centroid_lon, t.centroid_lon},
                               {s.centroid_lat, t.centroid_lat},
                               {s.tip_lon, t.tip_lon},
                               {s.tip_lat, t.tip_lat},
                               {s.tip_distance_km, t.tip_distance_km},
                               {s.lat_min, t.lat_min},
                               {s.lat_max, t.lat_max},
                               {s.axis_azimuth_deg, t.axis_azimuth_deg},
                               {s.cells_area_km2, t.cells_area_km2}}) {
      EXPECT_TRUE(same_bits(u, v)) << u << " read back as " << v;
    }
    ASSERT_EQ(t.contents.size(), s.contents.size());
    for (std::size_t c = 0; c < s.contents.size(); ++c)
      EXPECT_TRUE(same_bits(t.contents[c], s.contents[c])) << s.contents[c] << " read back as " << t.contents[c];
  }
}

TEST(RunLine, TornOrDamagedLinesAreRejected) {
  const std::string text = run_line(sample());
  // Every cut a crash could leave: the line feed comes last.
  for (std::size_t cut = 0; cut < text.size(); ++cut) {
    // The longest cut lacks nothing but the line feed and must still be refused: that last
    // character marks the line as complete.
    EXPECT_FALSE(parse_run_line(text.substr(0, cut)).has_value()) << "cut at " << cut;
  }
  // Changes the first match in a copy of the good line. A pattern that is not found fails the test
  // here, so a change of format cannot quietly leave a line undamaged.
  auto replaced = [&](const std::string& from, const std::string& to) {
    std::string t = text;
    const std::size_t at = t.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return at == std::string::npos ? t : t.replace(at, from.size(), to);
  };
  // Each entry differs from the accepted line by a single replacement. In " 0 1 450 " the third
  // streamer's direction and tilt stand before its 150 * 3 cells.
  const std::string damaged[] = {
      replaced("S ", "R "),                // another kind of line
      replaced("\n", " 7\n"),              // a word too many
      replaced("\n", "\nS\n"),             // two lines
      replaced(" 7368 ", " 73g8 "),        // not hex (the hemisphere "sh")
      replaced(" 7368 ", " 736 "),         // half a byte
      replaced(" 0 1 450 ", " 0 2 450 "),  // a tilt that is neither
      replaced(" 3 1 ", " -3 1 "),         // a negative count
  };
  for (const std::string& d : damaged) EXPECT_FALSE(parse_run_line(d).has_value()) << d;
}

}  // namespace
}  // namespace tonguescan
