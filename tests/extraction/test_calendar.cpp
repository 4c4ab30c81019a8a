// Calendar names, month lengths and units parsing (dates themselves are
// checked against cftime in test_dates_witness.py).
#include <gtest/gtest.h>

#include <limits>

#include "extraction/calendar.hpp"

namespace tonguescan::extraction {
namespace {

// Pins down the calendar rules by example, from the names accepted, through month lengths and
// valid dates, to units texts and the decoding of time values. Parsed units carry a reference date
// and a number of seconds per unit, which decode_time combines with a stored value. Input that
// cannot be used is expected to give an empty optional.
TEST(Calendar, Names) {
  struct Row {
    const char* text;
    std::optional<Calendar> cal;
  } rows[] = {{"standard", Calendar::standard},
              {"Gregorian", Calendar::standard},
              {"proleptic_gregorian", Calendar::proleptic_gregorian},
              {"noleap", Calendar::noleap},
              {"365_day", Calendar::noleap},
              {"ALL_LEAP", Calendar::all_leap},
              {"366_day", Calendar::all_leap},
              {"360_day", Calendar::day360},
              {"julian", Calendar::julian},
              {"none", std::nullopt},
              {"", std::nullopt},
              {"360day", std::nullopt}};
  // Case is ignored, as "Gregorian" and "ALL_LEAP" show, but spelling is not: "360day" lacks the
  // underscore and is refused.
  for (const Row& r : rows) EXPECT_EQ(parse_calendar(r.text), r.cal) << r.text;
}

TEST(Calendar, MonthLengthsAndGap) {
  // 1900 is divisible by 100 but not by 400, so it has no leap day.
  EXPECT_EQ(days_in_month(Calendar::standard, 1900, 2), 28);
  EXPECT_EQ(days_in_month(Calendar::standard, 1500, 2), 29);  // Julian leap year
  EXPECT_EQ(days_in_month(Calendar::proleptic_gregorian, 1500, 2), 28);
  EXPECT_EQ(days_in_month(Calendar::noleap, 2000, 2), 28);
  EXPECT_EQ(days_in_month(Calendar::all_leap, 2001, 2), 29);
  EXPECT_EQ(days_in_month(Calendar::day360, 2001, 2), 30);
  EXPECT_FALSE(valid_date(Calendar::standard, {1582, 10, 10, 0, 0, 0}));
  EXPECT_TRUE(valid_date(Calendar::proleptic_gregorian, {1582, 10, 10, 0, 0, 0}));
  // The standard calendar goes from 4 October 1582 straight to 15 October, so these day numbers
  // differ by 1, not 11.
  EXPECT_EQ(day_number(Calendar::standard, 1582, 10, 15) - day_number(Calendar::standard, 1582, 10, 4), 1);
  EXPECT_TRUE(valid_date(Calendar::day360, {2001, 2, 30, 0, 0, 0}));
  EXPECT_FALSE(valid_date(Calendar::noleap, {2000, 2, 29, 0, 0, 0}));
}

TEST(TimeUnits, Forms) {
  struct Row {
    const char* text;
    bool ok;
    std::int64_t seconds_per_unit;
    // The reference is held in UTC: 06:00 at offset +06:00 becomes 00:00 of the same day.
    DateTime ref;
  } rows[] = {
      {"hours since 1979-01-01 00:00:00", true, 3600, {1979, 1, 1, 0, 0, 0}},
      {"days since 1850-1-1", true, 86400, {1850, 1, 1, 0, 0, 0}},
      {"minutes since 2000-02-28T23:30:00Z", true, 60, {2000, 2, 28, 23, 30, 0}},
      {"seconds since 1970-01-01 00:00:00.0 UTC", true, 1, {1970, 1, 1, 0, 0, 0}},
      {"hours since 2000-01-01 06:00 +06:00", true, 3600, {2000, 1, 1, 0, 0, 0}},
      {"Hours Since 2000-01-01 5", true, 3600, {2000, 1, 1, 5, 0, 0}},
      {"hours", false, 0, {}},
      {"weeks since 2000-01-01", false, 0, {}},
      {"days since 2000-13-01", false, 0, {}},
      {"days since 2000-01-01 garbage", false, 0, {}},
  };
  for (const Row& r : rows) {
    auto u = parse_time_units(r.text, Calendar::standard);
    ASSERT_EQ(u.has_value(), r.ok) << r.text;
    // Refused texts stop here, so the zero and empty date in their rows are never compared.
    if (!u) continue;
    EXPECT_EQ(u->seconds_per_unit, r.seconds_per_unit) << r.text;
    EXPECT_EQ(u->reference, r.ref) << r.text;
  }
}

TEST(TimeUnits, DecodeRoundsToTheSecond) {
  // The float nearest 1/24 is slightly too large: times 86400 it gives about 3600.0001 seconds,
  // which must decode to 01:00:00.
  auto u = parse_time_units("days since 2000-01-01", Calendar::standard);
  ASSERT_TRUE(u);
  // 1/24 day stored as a float is not one hour exactly
  EXPECT_EQ(decode_time(*u, static_cast<double>(1.0f / 24.0f)), (DateTime{2000, 1, 1, 1, 0, 0}));
  EXPECT_FALSE(decode_time(*u, std::numeric_limits<double>::infinity()));
  // This value is finite, but its seconds lie far outside the 64-bit range.
  EXPECT_FALSE(decode_time(*u, 1e300));
}

}  // namespace
}  // namespace tonguescan::extraction
