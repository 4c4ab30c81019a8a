#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>
#include <optional>
#include <string>

#include "driver/free_format.hpp"
#include "support/case_name.hpp"

namespace tonguescan {
namespace {

struct Stream {
  // `fmemopen` reads straight from the storage of `buf`, so `buf` must be declared before `f` to
  // be filled first, and must not change while the stream is open.
  explicit Stream(const std::string& text) : buf(text), f(fmemopen(buf.data(), buf.size(), "r")) {}
  ~Stream() {
    // `fmemopen` can return null, and `fclose` must not be given that. Closing here comes before
    // `buf` is destroyed.
    if (f != nullptr) std::fclose(f);
  }
  std::string buf;
  std::FILE* f;
};

// A six-field record as tonguescan_in reads it.
struct Record {
  // The widths are part of the checks: a longer text is cut to 25 or 2 characters, so "north" is
  // stored as "no".
  FixedText<25> file;
  FixedText<2> hem;
  // The -1 values mark fields that a read left alone: after "s nh 1 0 5 / 9" the latitude is still
  // -1. A `Record` read twice keeps the earlier values instead.
  int level = -1;
  float thresh = -1.0f, lon = -1.0f, lat = -1.0f;
  bool read(FreeFormatReader& r) {
    // The order here is the order of the values in the input, and the names are the ones that
    // error messages quote, as in "longitude \"x\" is not a number".
    const FreeField fields[] = {FreeField::of("source name", file), FreeField::of("hemisphere", hem),
                                FreeField::of("level", level),      FreeField::of("threshold", thresh),
                                FreeField::of("longitude", lon),    FreeField::of("latitude", lat)};
    return r.read_record(fields);
  }
};

struct RecordCase {
  const char* input;
  const char* file;  // significant part
  // Compared at full field width, blanks included: an input of "n" is expected as "n ".
  const char* hem;
  int level;
  float lon, lat;
};
// Failure messages and test lists name the case, not its bytes.
void PrintTo(const RecordCase& c, std::ostream* os) { *os << ::testing::PrintToString(std::string(c.input)); }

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
  // Exact comparison is intended: the reader must yield the same float as the literal, for
  // instance 0.2f from "2E-1".
  EXPECT_EQ(rec.lon, c.lon);
  EXPECT_EQ(rec.lat, c.lat);
}

INSTANTIATE_TEST_SUITE_P(Cases, FreeFormatRecord,
                         ::testing::Values(RecordCase{"src nh 320 2.0 -72.5 13.5\n", "src", "nh", 320, -72.5f, 13.5f},
                                           RecordCase{"src,nh,320,2.0,-72.5,13.5\n", "src", "nh", 320, -72.5f, 13.5f},
                                           RecordCase{"  src , nh , 320 ,2.0,\t-72.5 13.5   trailing junk\n", "src",
                                                      "nh", 320, -72.5f, 13.5f},
                                           // a record may run over several lines
                                           RecordCase{"src nh\n320\n\n2.0 -72.5\n13.5 ignored\n", "src", "nh", 320,
                                                      -72.5f, 13.5f},
                                           // quoted texts keep blanks, commas and slashes; a doubled quote is one quote
                                           RecordCase{"'a b,c/d' \"n\" 1 0 1 2\n", "a b,c/d", "n ", 1, 1.0f, 2.0f},
                                           RecordCase{"'it''s' nh 1 0 1 2\n", "it's", "nh", 1, 1.0f, 2.0f},
                                           // texts are cut to their field width, unquoted texts end at a slash
                                           RecordCase{"abcdefghijklmnopqrstuvwxyz0123 north 1 0 1 2\n",
                                                      "abcdefghijklmnopqrstuvwxy", "no", 1, 1.0f, 2.0f},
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
                                           RecordCase{"s,nh,1,0,,7\n", "s", "nh", 1, -1.0f, 7.0f},
                                           // a slash right after an unquoted value ends both the value and the record
                                           RecordCase{"s nh 1 0 5/ 9\n", "s", "nh", 1, 5.0f, -1.0f},
                                           // values below the smallest float are the nearest float, here 0
                                           RecordCase{"s nh 1 0 1e-46 2\n", "s", "nh", 1, 0.0f, 2.0f}),
                         test_support::NameFromInput{});

struct BadCase {
  const char* input;
  int line;
  const char* message;
};
// Failure messages and test lists name the case, not its bytes.
void PrintTo(const BadCase& c, std::ostream* os) { *os << ::testing::PrintToString(std::string(c.input)); }

class FreeFormatBadValue : public ::testing::TestWithParam<BadCase> {};

TEST_P(FreeFormatBadValue, NamesFieldAndLine) {
  const BadCase& c = GetParam();
  Stream s(c.input);
  FreeFormatReader reader(s.f, "t");
  Record rec;
  try {
    // Two reads, because one case has a good first record and its bad value in the second. In the
    // other cases the first read throws and the second is not reached.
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
                      BadCase{"s nh 1 0 1e 2\n", 1, "longitude \"1e\" is not a number"},
                      // control bytes are shown escaped, never raw
                      BadCase{"s nh 3\x01\x1b 0 1 2\n", 1, "level \"3\\x01\\x1b\" is not an integer"},
                      BadCase{"s nh '1\t\x7f' 0 1 2\n", 1, "level \"1\\t\\x7f\" is not an integer"}),
    test_support::NameFromInput{});

// Reads records until the file ends or a value is refused; the error, if any.
std::optional<InputError> first_error(const std::string& text) {
  Stream s(text);
  FreeFormatReader reader(s.f, "t");
  Record rec;
  try {
    // The read does all the work; false means the input ended without a refused value.
    while (rec.read(reader)) {
    }
  } catch (const InputError& e) {
    return e;
  }
  return std::nullopt;
}

TEST(FreeFormat, LineLengthIsBounded) {
  const std::string record = "s nh 1 0 1 2";
  // `len` must not be below the size of `record`, since the unsigned subtraction would wrap. The
  // blanks follow a complete record, so they change the line length and not the values.
  const auto padded = [&](std::size_t len) { return record + std::string(len - record.size(), ' '); };
  struct Row {
    std::string text;
    int error_line;  // 0: read without error
  };
  const Row rows[] = {
      {padded(max_line_bytes) + "\n", 0},
      {padded(max_line_bytes) + "\r\n", 0},
      {padded(max_line_bytes), 0},
      {record + "\n" + padded(max_line_bytes + 1) + "\n", 2},
      {record + "\n" + padded(max_line_bytes + 1), 2},
      {record + "\n" + padded(max_line_bytes + 1) + "\r\n", 2},
      // no line end at all, as /dev/zero or a huge file without newlines
      {std::string(3 * max_line_bytes, '\0'), 1},
      // a quoted text may span lines, but not without bound
      {"'" + std::string(max_line_bytes / 2, 'a') + "\n" + std::string(max_line_bytes / 2 + 2, 'b') + "\n", 1},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.text.size());
    const auto e = first_error(r.text);
    if (r.error_line == 0) {
      // `e->what()` is evaluated only when the expectation fails, which is when `e` holds an
      // error.
      EXPECT_FALSE(e) << e->what();
    } else {
      ASSERT_TRUE(e);
      EXPECT_EQ(e->line(), r.error_line);
      EXPECT_NE(std::string(e->what()).find("longer than 65536 bytes"), std::string::npos) << e->what();
    }
  }
}

TEST(FreeFormat, MessagesCutLongTokens) {
  // 69991 sevens and one "x" make 69992 bytes, the full size that the cut message must give after
  // the first 60 characters.
  const std::string token = std::string(70000 - 9, '7') + "x";
  EXPECT_EQ(printable(token), std::string(60, '7') + "... (69992 bytes)");
  // The explicit length of 3 keeps the NUL and the "b"; a plain literal would stop at the NUL.
  EXPECT_EQ(printable(std::string("a\0b", 3)), "a\\x00b");
  EXPECT_EQ(printable("\r\n"), "\\r\\x0a");
  // Exactly 60 characters is still short enough to be shown whole.
  EXPECT_EQ(printable(std::string(60, 'z')), std::string(60, 'z'));
}

TEST(FreeFormat, FirstItemOfLineTreatsABlankLineAsMissing) {
  Stream s("a b\n   \n\n'c\nd' e\n,x\n");
  FreeFormatReader reader(s.f, "t");
  using K = FreeFormatReader::Item::Kind;
  struct Expect {
    K kind;
    const char* text;
    int line;
  };
  const Expect rows[] = {{K::value, "a", 1},  {K::null, "", 2}, {K::null, "", 3},
                         {K::value, "cd", 4}, {K::null, "", 6}, {K::end_of_file, "", 6}};
  for (const Expect& e : rows) {
    const auto item = reader.first_item_of_line();
    EXPECT_EQ(item.kind, e.kind) << e.line;
    EXPECT_EQ(item.text, e.text) << e.line;
    EXPECT_EQ(item.line, e.line);
  }
}

TEST(FreeFormat, RecordCutShortByEndOfFileIsDropped) {
  Stream s("a nh 1 0 1 2\nb nh 1 0 3\n");
  FreeFormatReader reader(s.f, "t");
  Record rec;
  EXPECT_TRUE(rec.read(reader));
  // The second record lacks its latitude. Running out of input within a record gives false, just
  // as an empty file does, and not an `InputError`.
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
  // Written as a subtraction because 2147483648 does not fit an `int`, so its negation would not
  // be an `int` literal.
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
  // below the smallest float: the nearest float (zero keeps its sign), as
  // above it a subnormal is the nearest float
  EXPECT_EQ(parse_real("1e-40"), 1e-40f);
  // The smallest subnormal float is about 1.4e-45. 1e-45 is nearer to it than to zero, while 1e-46
  // is less than half of it and becomes 0.
  EXPECT_EQ(parse_real("1e-45"), std::numeric_limits<float>::denorm_min());
  EXPECT_EQ(parse_real("1e-46"), 0.0f);
  ASSERT_TRUE(parse_real("-1e-400"));
  // `signbit` is needed because -0.0f compares equal to 0.0f.
  EXPECT_TRUE(std::signbit(*parse_real("-1e-400")));
  // The largest float is about 3.4e38. Values too large are refused, unlike those too small, which
  // are rounded.
  EXPECT_EQ(parse_real("3.5e38"), std::nullopt);
}

}  // namespace
}  // namespace tonguescan
