#pragma once
// Dates of CF time coordinates: "<unit> since <reference date>" in one of the
// CF calendars. Counts are converted to whole seconds after the reference
// date (rounded to the nearest second, since time axes are often stored as
// floats and an hour given in days is not exact in binary), then to a date.
//
// Calendars:
// - proleptic_gregorian: Gregorian rules for every year (std::chrono civil dates);
// - standard / gregorian: Julian before 1582-10-15, Gregorian from then on
//   (the dates 1582-10-05 .. 1582-10-14 do not exist);
// - julian: Julian rules for every year;
// - noleap / 365_day: every year has 365 days, February 28;
// - all_leap / 366_day: every year has 366 days, February 29;
// - 360_day: twelve months of 30 days.
// Years are astronomical (year 0 exists, as cftime counts them).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tonguescan::extraction {

enum class Calendar { standard, proleptic_gregorian, julian, noleap, all_leap, day360 };

// Parses a calendar attribute (case does not matter; "gregorian" is
// "standard", "365_day" is "noleap", "366_day" is "all_leap"). nullopt for
// anything else, "none" included.
std::optional<Calendar> parse_calendar(std::string_view text);
// The CF name of a calendar ("standard", "noleap", ...).
const char* calendar_name(Calendar c);

struct DateTime {
  int year = 1, month = 1, day = 1, hour = 0, minute = 0, second = 0;
  auto operator<=>(const DateTime&) const = default;
};

// Number of days of a month in a calendar (month 1..12).
int days_in_month(Calendar c, int year, int month);
// Whether the date exists in the calendar (ranges, month lengths, the
// Gregorian gap of the standard calendar).
bool valid_date(Calendar c, const DateTime& d);

// Day number of a date in a calendar: consecutive days have consecutive
// numbers; the origin is arbitrary but fixed per calendar.
std::int64_t day_number(Calendar c, int year, int month, int day);
// The date of a day number (inverse of day_number).
void date_of_day_number(Calendar c, std::int64_t n, int& year, int& month, int& day);

// A parsed CF time unit.
struct TimeUnits {
  std::int64_t seconds_per_unit;  // 1, 60, 3600, 86400; 0 for calendar months
  // Calendar months: 1 for "months since", 12 for "years since", else 0.
  // A count of them is a date only when it is a whole number.
  int months_per_unit = 0;
  DateTime reference;
  Calendar calendar;
  std::string text;  // the units attribute as read
};

// Parses "<unit> since <date>[ <time>][ <zone>]": unit one of seconds,
// minutes, hours, days (singular, plural and the abbreviations sec, s, min,
// hr, h, d), or months and years (singular or plural; calendar months, as
// monthly archives and CDO read them: N months after 1958-01-15 is the 15th
// of the Nth month after January 1958, in every calendar); date "Y-M-D" (digits may be unpadded), time
// "h[:m[:s[.fff]]]", a 'T' between date and time, zone "Z", "UTC" or "+00:00" style (a non-zero offset is applied).
// nullopt when the text is not of this form or the reference date does not exist in the calendar.
std::optional<TimeUnits> parse_time_units(std::string_view text, Calendar calendar);

// The date of a time coordinate value. nullopt when the value is not finite
// or beyond +-2^53 seconds, and for calendar months when it is not a whole
// number (or beyond +-300000 years). A reference day past the end of the
// target month (months since 2000-01-31, value 1) gives that month's last
// day.
std::optional<DateTime> decode_time(const TimeUnits& units, double value);
// Why `value` is no date in `units`, as the end of a sentence ("is not a
// whole number of months since ..."); empty when it is one.
std::string time_value_problem(const TimeUnits& units, double value);
// The same instant as a count of days since the reference date (for
// calendar months, whose units CF tools other than CDO do not decode);
// fractional for times of day.
double days_since_reference(const TimeUnits& units, double value);

// Seconds from the reference date of `units` to date `d` (for selections).
std::int64_t seconds_since_reference(const TimeUnits& units, const DateTime& d);

// "YYYY-MM-DD HH:MM:SS" (years outside 0..9999 printed as they are).
std::string format_date(const DateTime& d);

}  // namespace tonguescan::extraction
