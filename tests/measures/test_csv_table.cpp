// The CSV text of the streamer table, read back by Python's csv module.
#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "measures/columns.hpp"
#include "measures/csv_table.hpp"
#include "measures/number_text.hpp"
#include "support/scratch_dir.hpp"

namespace tonguescan {
namespace {

using testing::ScratchDir;

// Python's reading of a CSV file: one line per row, each field as the hex of
// its UTF-8 bytes, so that commas, quotes and line breaks come back intact.
std::vector<std::vector<std::string>> python_reads(const ScratchDir& dir, const std::string& csv_text) {
  const auto csv = dir.write("table.csv", csv_text);
  // An empty field is printed as "-", because an empty word would vanish when the line is split at
  // blanks. The strict reader raises an error on malformed quoting, which shows as a nonzero
  // status below, and newline='' leaves line breaks inside fields unchanged.
  const auto script = dir.write("read.py",
                                "import csv, sys\n"
                                "with open(sys.argv[1], newline='', encoding='utf-8') as f:\n"
                                "    for row in csv.reader(f, strict=True):\n"
                                "        print(' '.join(field.encode('utf-8').hex() or '-' for field in row))\n");
  std::string out;
  EXPECT_EQ(testing::run_command("/usr/bin/python3 '" + script.string() + "' '" + csv.string() + "'", &out), 0);
  std::vector<std::vector<std::string>> rows;
  std::istringstream lines(out);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream words(line);
    std::vector<std::string> row;
    std::string hex;
    while (words >> hex) {
      std::string field;
      // Two hex digits make one byte: "2c" is 44, a comma. For "-" the loop does not run and the
      // field stays empty.
      for (std::size_t k = 0; hex != "-" && k + 1 < hex.size(); k += 2)
        field += static_cast<char>(std::stoi(hex.substr(k, 2), nullptr, 16));
      row.push_back(field);
    }
    rows.push_back(row);
  }
  return rows;
}

// Three of the texts hold what CSV has to quote: a comma with quotes, a line feed, and a carriage
// return.
RunIdentity awkward_run() {
  RunIdentity r;
  r.input = "contours, \"day 6\".txt";
  r.output = "cells\nlist.txt";
  r.hemisphere = "sh";
  r.level = 320;
  r.threshold = 0.1f;
  r.sense = "outside";
  r.date = "2021-01-16 00";
  r.source = "carriage\rreturn";
  return r;
}

// The number also goes into the area, 1500002 for number 2, so that rows can be told apart. The
// values sit where rounding or signs could go wrong; fields not set here, such as the tip, are
// checked only by column name.
StreamerRecord sample(int number) {
  StreamerRecord s;
  s.number = number;
  s.base_start_lon = -179.999999;
  s.base_start_lat = -45.25;
  s.base_end_lon = 179.5;
  s.base_end_lat = -0.0000001;  // shows as zero: no minus sign
  s.base_length_km = 812.3456789;
  s.along_km = 4321.0;
  s.area_km2 = 1.5e6 + number;
  s.width_km = s.area_km2 / s.along_km;
  s.centroid_lon = -0.0;
  s.centroid_lat = -60.123456789;
  s.axis_azimuth_deg = 359.9999996;  // rounds up to 360.000000 in six decimals
  s.direction = AxisDirection::poleward;
  s.tilt = Tilt::anticyclonic;
  // Too large for 32 bits, so a narrower type on the way to the text would show.
  s.cells = 1234567890123;
  s.cells_area_km2 = 98765.4321;
  return s;
}

TEST(CsvTable, PythonReadsBackEveryField) {
  ScratchDir dir;
  const RunIdentity run = awkward_run();
  const std::vector<StreamerRecord> streamers{sample(1), sample(2)};
  const std::string text = csv_header() + csv_rows(run, streamers);
  const auto rows = python_reads(dir, text);
  // A header and two streamers. The line feed inside the output name must not count as a further
  // row, and the test stops here otherwise because rows[2] is read below.
  ASSERT_EQ(rows.size(), 3u);
  const auto columns = measure_columns();
  ASSERT_EQ(rows[0].size(), columns.size());
  for (std::size_t c = 0; c < columns.size(); ++c) EXPECT_EQ(rows[0][c], columns[c].name);
  // These four must come first and in this order, whereas the required names further down may
  // stand anywhere.
  const std::vector<std::string> first_names{"input", "output", "hemisphere", "level"};
  for (std::size_t c = 0; c < first_names.size(); ++c) EXPECT_EQ(rows[0][c], first_names[c]);
  const char* required[] = {
      "number",         "base_start_lon",   "base_start_lat", "base_end_lon",    "base_end_lat",
      "base_length_km", "along_km",         "width_km",       "area_km2",        "centroid_lon",
      "centroid_lat",   "tip_lon",          "tip_lat",        "tip_distance_km", "lat_min",
      "lat_max",        "axis_azimuth_deg", "tilt",           "cells",           "cells_area_km2"};
  for (const char* name : required) EXPECT_NE(std::find(rows[0].begin(), rows[0].end(), name), rows[0].end()) << name;

  std::map<std::string, std::string> row;
  // Takes the second streamer and files each field under its header name, so the checks below do
  // not depend on column positions.
  for (std::size_t c = 0; c < columns.size(); ++c) row[rows[0][c]] = rows[2][c];
  EXPECT_EQ(row["input"], run.input);
  EXPECT_EQ(row["output"], run.output);
  EXPECT_EQ(row["source"], run.source);
  EXPECT_EQ(row["level"], "320");
  EXPECT_EQ(row["threshold"], "0.1");
  EXPECT_EQ(row["number"], "2");
  EXPECT_EQ(row["base_start_lon"], "-179.999999");
  EXPECT_EQ(row["base_end_lat"], "0.000000");
  EXPECT_EQ(row["centroid_lon"], "0.000000");
  EXPECT_EQ(row["centroid_lat"], "-60.123457");
  EXPECT_EQ(row["base_length_km"], "812.346");
  EXPECT_EQ(row["area_km2"], "1500002.000");
  // The rounded azimuth stays at 360 and is not turned back to 0.
  EXPECT_EQ(row["axis_azimuth_deg"], "360.000000");
  EXPECT_EQ(row["axis_direction"], "poleward");
  EXPECT_EQ(row["tilt"], "anticyclonic");
  EXPECT_EQ(row["cells"], "1234567890123");
  EXPECT_EQ(row["cells_area_km2"], "98765.432");
  for (const auto& r : rows) EXPECT_EQ(r.size(), columns.size());
}

TEST(CsvTable, QuotingOnlyWhereNeeded) {
  // A comma, a quote, a line feed or a carriage return brings quotes around the field, and quotes
  // inside it are doubled. Blanks at the ends and an empty text do not.
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"plain", "plain"},
      {"", ""},
      {"a,b", "\"a,b\""},
      {"say \"hi\"", "\"say \"\"hi\"\"\""},
      {"two\nlines", "\"two\nlines\""},
      {"cr\r", "\"cr\r\""},
      {" padded ", " padded "},
  };
  for (const auto& c : cases) EXPECT_EQ(csv_field(c.in), c.out) << c.in;
}

// Not even a line break comes out, so appending such a run leaves a table unchanged.
TEST(CsvTable, NoRowsForARunWithoutStreamers) { EXPECT_EQ(csv_rows(awkward_run(), {}), ""); }

TEST(CsvTable, HeaderOnlyIntoAnEmptyFile) {
  ScratchDir dir;
  const auto path = dir / "m.csv";
  // The first pass finds an empty file and writes the header; the second finds text and must add
  // only its row. Closing the file in between puts the first pass on disk before the second looks.
  for (int pass = 0; pass < 2; ++pass) {
    std::FILE* f = std::fopen(path.c_str(), "a");
    ASSERT_NE(f, nullptr);
    ASSERT_TRUE(write_csv_header_if_empty(f));
    std::fputs("row\n", f);
    std::fclose(f);
  }
  EXPECT_EQ(testing::read_file(path), csv_header() + "row\nrow\n");
}

// Numbers do not follow the locale (a decimal comma would split fields).
TEST(NumberText, IndependentOfTheLocale) {
  // Systems spell locale names differently, so the first one that can be set is used.
  const char* locales[] = {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "de_DE"};
  const char* chosen = nullptr;
  for (const char* l : locales) {
    if (std::setlocale(LC_ALL, l) != nullptr) {
      chosen = l;
      break;
    }
  }
  if (chosen == nullptr) GTEST_SKIP() << "no locale with a decimal comma installed";
  EXPECT_EQ(fixed_text(1234.5, 3), "1234.500");
  EXPECT_EQ(float_text(2.5f), "2.5");
  // The locale belongs to the whole process and would otherwise carry over into later tests. The
  // checks above do not stop the test when they fail, so this line is still reached.
  std::setlocale(LC_ALL, "C");
}

TEST(NumberText, FixedAndShortestForms) {
  // The sign goes only when the rounded result is zero: -0.0004 gives 0.000, but -0.0005 gives
  // -0.001. 2.5 is an exact tie and goes to the even 2. Large values get no exponent, and NaN and
  // infinity become an empty text.
  const struct {
    double v;
    int decimals;
    const char* text;
  } fixed[] = {
      {0.0, 3, "0.000"},
      {-0.0, 3, "0.000"},
      {-0.0004, 3, "0.000"},
      {-0.0005, 3, "-0.001"},
      {1e15, 3, "1000000000000000.000"},
      {2.5, 0, "2"},
      {-123.4567894, 6, "-123.456789"},
      {NAN, 3, ""},
      {INFINITY, 3, ""},
  };
  for (const auto& c : fixed) EXPECT_EQ(fixed_text(c.v, c.decimals), c.text) << c.v;
  EXPECT_EQ(float_text(2.0f), "2");
  // The shortest digits that give the same float back; widened to double, the value would read
  // 0.10000000149.
  EXPECT_EQ(float_text(0.1f), "0.1");
  EXPECT_EQ(float_text(-0.0f), "0");
  // Unlike the fixed form, this one may use an exponent.
  EXPECT_EQ(float_text(1e20f), "1e+20");
}

}  // namespace
}  // namespace tonguescan
