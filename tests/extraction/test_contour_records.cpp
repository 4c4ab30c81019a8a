// Contour records: the printed texts, and that the programs read back
// exactly the floats the in-memory path uses.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "driver/contour_input.hpp"
#include "driver/run.hpp"
#include "driver/variant.hpp"
#include "extraction/contour_records.hpp"
#include "support/scratch_dir.hpp"

namespace tonguescan::extraction {
namespace {

// Follows a contour from raw coordinates to record text and back. printed_point fixes the
// four-decimal text and the matching float of one point, printed_contour applies it to a closed
// line and drops repeats, and append_records puts a header before each point. The last test feeds
// that text to the driver's reader, and the floats must agree bit for bit in value, since the
// in-memory path skips the text.
TEST(PrintedPoint, LongitudesInHalfOpenRangeAfterRounding) {
  struct Row {
    double lon, lat;
    const char* lon_text;
    const char* lat_text;
  } rows[] = {
      {180.0, 10.0, "-180.0000", "10.0000"},
      {179.99996, 10.0, "-180.0000", "10.0000"},  // rounds up to 180: must wrap
      {179.99994, 10.0, "179.9999", "10.0000"},
      {-180.0, 10.0, "-180.0000", "10.0000"},
      {359.5, 45.12346, "-0.5000", "45.1235"},
      {540.0, -3.0, "-180.0000", "-3.0000"},
      {-0.00001, -0.00004, "0.0000", "0.0000"},  // no negative zero in the file
      {-190.0, 1.0, "170.0000", "1.0000"},
      {720.25, 89.99999, "0.2500", "90.0000"},
  };
  // Wrapping has to follow rounding: 179.99996 lies below 180 but prints as 180.0000, so it must
  // become -180.0000. The float obeys the same half-open range as the text.
  for (const Row& r : rows) {
    PrintedPoint p = printed_point(r.lon, r.lat);
    EXPECT_EQ(p.lon_text, r.lon_text) << r.lon;
    EXPECT_EQ(p.lat_text, r.lat_text) << r.lat;
    EXPECT_GE(p.lon, -180.0f);
    EXPECT_LT(p.lon, 180.0f);
    EXPECT_FALSE(std::signbit(p.lon) && p.lon == 0.0f);
  }
}

TEST(PrintedContour, DropsRepeatsAndStartsWest) {
  ClosedLine line;
  // two points that print equal, and a last point equal to the first
  line.lon = {10.0, 10.00001, 100.0, -170.0, 5.0, 10.00002};
  line.lat = {50.0, 50.00001, 60.0, 55.0, 52.0, 50.0};
  auto pts = printed_contour(line);
  // Six points lose two: 10.00001 repeats its predecessor, and the closing 10.00002 repeats the
  // first. The remaining cycle 10, 100, -170, 5 is then entered at its westernmost point.
  ASSERT_EQ(pts.size(), 4u);
  EXPECT_EQ(pts[0].lon_text, "-170.0000");
  EXPECT_EQ(pts[1].lon_text, "5.0000");
  EXPECT_EQ(pts[2].lon_text, "10.0000");
  EXPECT_EQ(pts[3].lon_text, "100.0000");
  ClosedLine tiny;
  tiny.lon = {1.0, 1.00001, 1.00002};
  tiny.lat = {2.0, 2.0, 2.0};
  // All three points print alike, and a single distinct point makes no contour.
  EXPECT_TRUE(printed_contour(tiny).empty());
}

TEST(Records, LayoutsAsThePrograms) {
  PrintedPoint p = printed_point(-72.68057, 13.54311);
  RecordHeader a{RecordLayout::a, source_text("pv", DateTime{2021, 1, 16, 6, 0, 0}), std::nullopt, "nh", 320, 2.0f};
  // Layout b spells the date as four fields where layout a has one source text; level 849.5 is
  // written as 850.
  RecordHeader b{RecordLayout::b, "", DateTime{2021, 1, 16, 6, 0, 0}, "sh", level_code(849.5), 0.1f};
  std::string out;
  append_records(out, a, {p});
  append_records(out, b, {p});
  // A name containing a space must be quoted to remain one field.
  RecordHeader odd{RecordLayout::a, "my var/x", std::nullopt, "nh", -5, -1.5e-6f};
  append_records(out, odd, {p});
  EXPECT_EQ(out,
            "pv_20210116_06 nh 320 2 -72.6806 13.5431\n"
            "2021 01 16 06 sh 850 0.1 -72.6806 13.5431\n"
            "'my var/x' nh -5 -1.5e-06 -72.6806 13.5431\n");
  // The date suffix takes 12 characters, so the name is cut to 13 to keep within 25.
  EXPECT_EQ(source_text("a_very_long_variable_name_indeed", DateTime{1979, 1, 1, 0, 0, 0}).size(), 25u);
  EXPECT_EQ(source_text("a_very_long_variable_name_indeed", DateTime{1979, 1, 1, 0, 0, 0}),
            "a_very_long_v_19790101_00");
  // Halves round away from zero, on both sides of it.
  EXPECT_EQ(level_code(-0.5), -1);
  EXPECT_EQ(level_code(2.5), 3);
}

// The driver's own reader sees exactly the floats of printed_point, for
// both layouts and both programs.
TEST(Records, ProgramsReadBackTheInMemoryFloats) {
  testing::ScratchDir dir;
  ClosedLine line;
  for (int k = 0; k < 400; ++k) {
    // awkward decimals: values whose float nearest differs from a rounded double
    line.lon.push_back(-180.0 + 0.9 * k + 1e-7 * k * k + 0.123456789);
    line.lat.push_back(50.0 + 10.0 * std::sin(k * 0.1) + 0.0000499 * (k % 3));
  }
  auto pts = printed_contour(line);
  // Guards against a comparison that passes because few points survived.
  ASSERT_GT(pts.size(), 300u);
  for (RecordLayout layout : {RecordLayout::a, RecordLayout::b}) {
    RecordHeader h{layout, "pv_x", DateTime{2000, 2, 29, 18, 0, 0}, "nh", 330, 2.0f};
    std::string text;
    append_records(text, h, pts);
    dir.write("contours.txt", text);
    const Variant& v = layout == RecordLayout::a ? inside_variant : outside_variant;
    auto run = std::make_unique<tonguescan::Run>();
    run->params.input_name.assign((dir / "contours.txt").string());
    run->params.hem_code.assign("nh");
    // Hemisphere and level repeat the header's values, so that every record is selected and n can
    // equal the number of points.
    run->params.level = 330;
    read_contour_records(v, *run);
    ASSERT_EQ(run->n, static_cast<int>(pts.size()));
    for (int k = 1; k <= run->n; ++k) {
      // The run's arrays count from 1 and pts from 0. Equality is exact on purpose, as a tolerance
      // would hide a float rounded twice.
      EXPECT_EQ(run->records.c_lon[k], pts[k - 1].lon) << k;
      EXPECT_EQ(run->records.c_lat[k], pts[k - 1].lat) << k;
      EXPECT_EQ(run->records.c_thresh[k], 2.0f);
    }
  }
}

}  // namespace
}  // namespace tonguescan::extraction
