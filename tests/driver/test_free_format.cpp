#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

#include "driver/free_format.hpp"

namespace tonguescan {
namespace {

struct Stream {
  explicit Stream(const std::string& text) : buf(text), f(fmemopen(buf.data(), buf.size(), "r")) {}
  ~Stream() {
    if (f != nullptr) std::fclose(f);
  }
  std::string buf;
  std::FILE* f;
};

// A six-field record as tonguescan_in reads it.
struct Record {
  FixedText<25> file;
  FixedText<2> hem;
  int level = -1;
  float thresh = -1.0f, lon = -1.0f, lat = -1.0f;
  bool read(FreeFormatReader& r) {
    const FreeField fields[] = {FreeField::of("source name", file), FreeField::of("hemisphere", hem),
                                FreeField::of("level", level),      FreeField::of("threshold", thresh),
                                FreeField::of("longitude", lon),    FreeField::of("latitude", lat)};
    return r.read_record(fields);
  }
};

struct RecordCase {
  const char* input;
  const char* file;  // significant part
  const char* hem;
  int level;
  float lon, lat;
};

class FreeFormatRecord : public ::testing::TestWithParam<RecordCase> {};

TEST_P(FreeFormatRecord, ReadsFirstRecord) {
  const RecordCase& c = GetParam();
  Stream s(c.input);
  FreeFormatReader reader(s.f, "t");
  Record rec;
  ASSERT_TRUE(rec.read(reader));
  EXPECT_EQ(rec.file.significant(), c.file);
  EXPECT_EQ(rec.hem.view(), c.hem);
  EXPECT_EQ(rec.level, c.level);
  EXPECT_EQ(rec.lon, c.lon);
  EXPECT_EQ(rec.lat, c.lat);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FreeFormatRecord,
    ::testing::Values(
        RecordCase{"src nh 320 2.0 -72.5 13.5\n", "src", "nh", 320, -72.5f, 13.5f},
        RecordCase{"src,nh,320,2.0,-72.5,13.5\n", "src", "nh", 320, -72.5f, 13.5f},
        RecordCase{"  src , nh , 320 ,2.0,\t-72.5 13.5   trailing junk\n", "src", "nh", 320, -72.5f, 13.5f},
        // a record may run over several lines
        RecordCase{"src nh\n320\n\n2.0 -72.5\n13.5 ignored\n", "src", "nh", 320, -72.5f, 13.5f},
        // quoted texts keep blanks, commas and slashes; a doubled quote is one quote
        RecordCase{"'a b,c/d' \"n\" 1 0 1 2\n", "a b,c/d", "n ", 1, 1.0f, 2.0f},
        RecordCase{"'it''s' nh 1 0 1 2\n", "it's", "nh", 1, 1.0f, 2.0f},
        // texts are cut to their field width, unquoted texts end at a slash
        RecordCase{"abcdefghijklmnopqrstuvwxyz0123 north 1 0 1 2\n", "abcdefghijklmnopqrstuvwxy", "no", 1, 1.0f,
                   2.0f},
        // real forms
        RecordCase{"s nh 1 0 1 2\n", "s", "nh", 1, 1.0f, 2.0f},
        RecordCase{"s nh 1 0 1. -0.5\n", "s", "nh", 1, 1.0f, -0.5f},
        RecordCase{"s nh +1 0 1e3 .25\n", "s", "nh", 1, 1000.0f, 0.25f},
        RecordCase{"s nh -7 0 1.5d1 2E-1\n", "s", "nh", -7, 15.0f, 0.2f},
        // CRLF line ends
        RecordCase{"s nh 1 0 1 2\r\n", "s", "nh", 1, 1.0f, 2.0f},
        // a slash ends the record: the fields after it keep what they held
        RecordCase{"s nh 1 0 5 / 9\n", "s", "nh", 1, 5.0f, -1.0f},
        // a null value (two commas) leaves its field unchanged
        RecordCase{"s,nh,1,0,,7\n", "s", "nh", 1, -1.0f, 7.0f}));

struct BadCase {
  const char* input;
  int line;
  const char* message;
};

class FreeFormatBadValue : public ::testing::TestWithParam<BadCase> {};

TEST_P(FreeFormatBadValue, NamesFieldAndLine) {
  const BadCase& c = GetParam();
  Stream s(c.input);
  FreeFormatReader reader(s.f, "t");
  Record rec;
  try {
    rec.read(reader);
    rec.read(reader);
    FAIL() << "no error for " << c.input;
  } catch (const InputError& e) {
    EXPECT_EQ(e.line(), c.line);
    EXPECT_STREQ(e.what(), c.message);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FreeFormatBadValue,
    ::testing::Values(BadCase{"s nh 1.5 0 1 2\n", 1, "level \"1.5\" is not an integer"},
                      BadCase{"s nh abc 0 1 2\n", 1, "level \"abc\" is not an integer"},
                      BadCase{"s nh 99999999999 0 1 2\n", 1, "level \"99999999999\" is not an integer"},
                      BadCase{"s nh 1 0 1 2\ns nh 1 0 x 2\n", 2, "longitude \"x\" is not a number"},
                      BadCase{"s nh 1 0 1\n\n1.2.3\n", 3, "latitude \"1.2.3\" is not a number"},
                      BadCase{"s nh 1 0 nan 2\n", 1, "longitude \"nan\" is not a number"},
                      BadCase{"s nh 1 0 1e99 2\n", 1, "longitude \"1e99\" is not a number"},
                      BadCase{"s nh 1 0 1e 2\n", 1, "longitude \"1e\" is not a number"}));

TEST(FreeFormat, RecordCutShortByEndOfFileIsDropped) {
  Stream s("a nh 1 0 1 2\nb nh 1 0 3\n");
  FreeFormatReader reader(s.f, "t");
  Record rec;
  EXPECT_TRUE(rec.read(reader));
  EXPECT_FALSE(rec.read(reader));
  Stream empty("");
  FreeFormatReader r2(empty.f, "t");
  EXPECT_FALSE(rec.read(r2));
}

TEST(FreeFormat, EachRecordStartsOnANewLine) {
  Stream s("a nh 1 0 1 2 b nh 9 0 9 9\nc sh 3 0 4 5\n");
  FreeFormatReader reader(s.f, "t");
  Record rec;
  ASSERT_TRUE(rec.read(reader));
  ASSERT_TRUE(rec.read(reader));
  EXPECT_EQ(rec.file.significant(), "c");
  EXPECT_EQ(rec.level, 3);
  EXPECT_FALSE(rec.read(reader));
}

TEST(FreeFormat, ParseNumbersTable) {
  EXPECT_EQ(parse_integer("-2147483648"), -2147483647 - 1);
  EXPECT_EQ(parse_integer("2147483647"), 2147483647);
  EXPECT_EQ(parse_integer("2147483648"), std::nullopt);
  EXPECT_EQ(parse_integer("+"), std::nullopt);
  EXPECT_EQ(parse_integer(""), std::nullopt);
  EXPECT_EQ(parse_real("-0.5"), -0.5f);
  EXPECT_EQ(parse_real("1."), 1.0f);
  EXPECT_EQ(parse_real("."), std::nullopt);
  EXPECT_EQ(parse_real("0x10"), std::nullopt);
  EXPECT_EQ(parse_real("inf"), std::nullopt);
  // the nearest float, not a double rounded again
  EXPECT_EQ(parse_real("0.1"), 0.1f);
  EXPECT_EQ(parse_real("-72.6806"), -72.6806f);
}

}  // namespace
}  // namespace tonguescan
