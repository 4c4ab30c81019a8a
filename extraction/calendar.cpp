/*
 * Converts between numeric times such as "hours since 1900-01-01" and dates in six calendars.
 * parse_time_units reads the text into a unit and a UTC reference; decode_time adds a value to
 * that reference, and seconds_since_reference goes the other way. They work through day_number and
 * date_of_day_number, which turn a date into a running day count and back. The count does not
 * start at the same date in every calendar, so counts compare only within one calendar. Units of
 * months or years carry 0 seconds per unit, so months_per_unit has to be tested before seconds are
 * used.
 */
#include "extraction/calendar.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>

namespace tonguescan::extraction {
namespace {

// Rounds down where C++ division rounds toward zero: -1 by 86400 gives -1, not 0. A moment before
// the origin thus lands in the previous day with a second of day that is not negative. b must not
// be 0.
std::int64_t floor_div(std::int64_t a, std::int64_t b) {
  std::int64_t q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

constexpr std::array<int, 12> month_days_common{31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
// Entry i is the number of days before month i + 1, and the last entry is the length of the year.
constexpr std::array<int, 13> cumulative_common{0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334, 365};
constexpr std::array<int, 13> cumulative_leap{0, 31, 60, 91, 121, 152, 182, 213, 244, 274, 305, 335, 366};

// Julian day number of 1970-01-01 (Gregorian): the origin shared by the
// Gregorian and Julian day numbers, so the standard calendar can switch
// between them on one count.
constexpr std::int64_t jdn_unix_epoch = 2440588;
// First Gregorian day of the standard calendar, 1582-10-15, as a day number;
// the day before it is the Julian 1582-10-04.
constexpr std::int64_t gregorian_start_day = 2299161 - jdn_unix_epoch;

bool julian_leap(int y) { return floor_div(y, 4) * 4 == y; }
bool gregorian_leap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// std::chrono counts from 1970-01-01, the origin that julian_day is shifted to. The date must be a
// real one.
std::int64_t gregorian_day(int y, int m, int d) {
  using namespace std::chrono;
  return sys_days(year_month_day(year(y), month(static_cast<unsigned>(m)), day(static_cast<unsigned>(d))))
      .time_since_epoch()
      .count();
}

void gregorian_date(std::int64_t n, int& y, int& m, int& d) {
  using namespace std::chrono;
  year_month_day ymd{sys_days(days(n))};
  y = static_cast<int>(ymd.year());
  m = static_cast<int>(static_cast<unsigned>(ymd.month()));
  d = static_cast<int>(static_cast<unsigned>(ymd.day()));
}

// The year is taken to start in March, so the leap day comes last and the month lengths follow the
// 153-days-in-five-months pattern. For 1582-10-04, a is 0, yy 6382 and mm 7; the sum is 2299160,
// less the epoch -141428, one day before gregorian_start_day.
std::int64_t julian_day(int y, int m, int d) {
  std::int64_t a = floor_div(14 - m, 12);
  std::int64_t yy = y + 4800 - a;
  std::int64_t mm = m + 12 * a - 3;
  return d + floor_div(153 * mm + 2, 5) + 365 * yy + floor_div(yy, 4) - 32083 - jdn_unix_epoch;
}

// Undoes julian_day: 1461 days make four years, dd is the March-based year, e the day within it
// from 0, and mm the month from March. Day -141428 gives dd 6382, e 217 and mm 7, hence
// 1582-10-04.
void julian_date(std::int64_t n, int& y, int& m, int& d) {
  std::int64_t c = n + jdn_unix_epoch + 32082;
  std::int64_t dd = floor_div(4 * c + 3, 1461);
  std::int64_t e = c - floor_div(1461 * dd, 4);
  std::int64_t mm = floor_div(5 * e + 2, 153);
  d = static_cast<int>(e - floor_div(153 * mm + 2, 5) + 1);
  m = static_cast<int>(mm + 3 - 12 * floor_div(mm, 10));
  y = static_cast<int>(dd - 4800 + floor_div(mm, 10));
}

// For calendars whose years all have the same length. With 365 days, n = 59 gives year 0 and
// day-of-year 59; the loop passes 31 and 59 and stops at month 3, so the date is 1 March.
void fixed_year_date(std::int64_t n, int year_days, const std::array<int, 13>& cumulative, int& y, int& m, int& d) {
  y = static_cast<int>(floor_div(n, year_days));
  int doy = static_cast<int>(n - static_cast<std::int64_t>(y) * year_days);
  m = 1;
  while (m < 12 && doy >= cumulative[static_cast<std::size_t>(m)]) ++m;
  d = doy - cumulative[static_cast<std::size_t>(m - 1)] + 1;
}

std::string lower(std::string_view s) {
  std::string out(s);
  // The cast to unsigned char is needed because std::tolower is undefined for negative character
  // values.
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

}  // namespace

// Ignores case, surrounding blanks and trailing NULs. An unknown or empty name gives nullopt, not
// a default calendar.
std::optional<Calendar> parse_calendar(std::string_view text) {
  std::string t = lower(text);
  while (!t.empty() && (t.back() == ' ' || t.back() == '\0')) t.pop_back();
  while (!t.empty() && t.front() == ' ') t.erase(t.begin());
  if (t == "standard" || t == "gregorian") return Calendar::standard;
  if (t == "proleptic_gregorian") return Calendar::proleptic_gregorian;
  if (t == "julian") return Calendar::julian;
  if (t == "noleap" || t == "365_day") return Calendar::noleap;
  if (t == "all_leap" || t == "366_day") return Calendar::all_leap;
  if (t == "360_day") return Calendar::day360;
  return std::nullopt;
}

const char* calendar_name(Calendar c) {
  switch (c) {
    case Calendar::standard: return "standard";
    case Calendar::proleptic_gregorian: return "proleptic_gregorian";
    case Calendar::julian: return "julian";
    case Calendar::noleap: return "noleap";
    case Calendar::all_leap: return "all_leap";
    case Calendar::day360: return "360_day";
  }
  return "standard";
}

int days_in_month(Calendar c, int year, int month) {
  // Besides reporting no days, this keeps the table index below in range.
  if (month < 1 || month > 12) return 0;
  int common = month_days_common[static_cast<std::size_t>(month - 1)];
  switch (c) {
    case Calendar::day360: return 30;
    case Calendar::noleap: return common;
    case Calendar::all_leap: return month == 2 ? 29 : common;
    case Calendar::julian: return month == 2 && julian_leap(year) ? 29 : common;
    case Calendar::proleptic_gregorian: return month == 2 && gregorian_leap(year) ? 29 : common;
    case Calendar::standard:
      // The change came in October 1582, so February of that year still follows the Julian rule.
      // 1500 has a 29 February here, 1900 has none.
      return month == 2 && (year < 1583 ? julian_leap(year) : gregorian_leap(year)) ? 29 : common;
  }
  return common;
}

bool valid_date(Calendar c, const DateTime& d) {
  if (d.month < 1 || d.month > 12 || d.day < 1 || d.day > days_in_month(c, d.year, d.month)) return false;
  if (d.hour < 0 || d.hour > 23 || d.minute < 0 || d.minute > 59 || d.second < 0 || d.second > 59) return false;
  // days_in_month gives October 1582 its usual 31 days, so the ten dates dropped at the change are
  // refused here.
  if (c == Calendar::standard && d.year == 1582 && d.month == 10 && d.day > 4 && d.day < 15) return false;
  // std::chrono civil years stop at +-32767.
  return d.year > -32000 && d.year < 32000;
}

// Does not check the date: the month indexes the cumulative tables, so it must already be 1 to 12.
std::int64_t day_number(Calendar c, int y, int m, int d) {
  switch (c) {
    case Calendar::proleptic_gregorian: return gregorian_day(y, m, d);
    case Calendar::julian: return julian_day(y, m, d);
    case Calendar::standard: {
      // The two counts join without a gap: 4 October 1582 gives -141428 as a Julian date and 15
      // October gives -141427 as a Gregorian one.
      bool gregorian = y > 1582 || (y == 1582 && (m > 10 || (m == 10 && d >= 15)));
      return gregorian ? gregorian_day(y, m, d) : julian_day(y, m, d);
    }
    case Calendar::noleap:
      // Counts from 1 January of year 0, not from 1970: 1 March of year 1 is 365 + 59 + 1 - 1 =
      // 424.
      return static_cast<std::int64_t>(y) * 365 + cumulative_common[static_cast<std::size_t>(m - 1)] + d - 1;
    case Calendar::all_leap:
      return static_cast<std::int64_t>(y) * 366 + cumulative_leap[static_cast<std::size_t>(m - 1)] + d - 1;
    case Calendar::day360: return static_cast<std::int64_t>(y) * 360 + 30 * (m - 1) + d - 1;
  }
  return 0;
}

void date_of_day_number(Calendar c, std::int64_t n, int& y, int& m, int& d) {
  switch (c) {
    case Calendar::proleptic_gregorian: gregorian_date(n, y, m, d); return;
    case Calendar::julian: julian_date(n, y, m, d); return;
    case Calendar::standard:
      // Must split at the same day as the test in day_number, or dates near the change would not
      // come back unchanged.
      if (n >= gregorian_start_day)
        gregorian_date(n, y, m, d);
      else
        julian_date(n, y, m, d);
      return;
    case Calendar::noleap: fixed_year_date(n, 365, cumulative_common, y, m, d); return;
    case Calendar::all_leap: fixed_year_date(n, 366, cumulative_leap, y, m, d); return;
    case Calendar::day360:
      y = static_cast<int>(floor_div(n, 360));
      // Rounding y down keeps the remainder from going negative: n = -1 gives year -1 and
      // remainder 359, so month 12, day 30.
      m = static_cast<int>((n - static_cast<std::int64_t>(y) * 360) / 30) + 1;
      d = static_cast<int>((n - static_cast<std::int64_t>(y) * 360) % 30) + 1;
      return;
  }
}

namespace {

// A small cursor over the units text.
struct Cursor {
  // A view only, so the text has to outlive the cursor.
  std::string_view s;
  std::size_t k = 0;
  void blanks() {
    while (k < s.size() && (s[k] == ' ' || s[k] == '\t')) ++k;
  }
  bool at_end() const { return k >= s.size(); }
  // Stops after max_digits and leaves the rest, so "0530" can be read as 05 and then 30. Without a
  // digit it returns nullopt and does not move.
  std::optional<int> number(int max_digits) {
    std::size_t start = k;
    long v = 0;
    while (k < s.size() && std::isdigit(static_cast<unsigned char>(s[k])) &&
           k - start < static_cast<std::size_t>(max_digits))
      v = v * 10 + (s[k++] - '0');
    if (k == start) return std::nullopt;
    return static_cast<int>(v);
  }
  bool take(char c) {
    if (k < s.size() && s[k] == c) {
      ++k;
      return true;
    }
    return false;
  }
};

std::optional<std::int64_t> unit_seconds(std::string_view unit) {
  std::string u = lower(unit);
  if (u == "seconds" || u == "second" || u == "secs" || u == "sec" || u == "s") return 1;
  if (u == "minutes" || u == "minute" || u == "mins" || u == "min") return 60;
  if (u == "hours" || u == "hour" || u == "hrs" || u == "hr" || u == "h") return 3600;
  if (u == "days" || u == "day" || u == "d") return 86400;
  return std::nullopt;
}

// 0 means the text is no calendar unit. Months and years are kept out of unit_seconds because
// their length depends on the date.
int unit_months(std::string_view unit) {
  std::string u = lower(unit);
  if (u == "months" || u == "month") return 1;
  if (u == "years" || u == "year") return 12;
  return 0;
}

// Calendar months beyond this many years from the reference are refused:
// far beyond any archive, and within the civil years that the day numbers
// support.
constexpr double max_month_count = 12.0 * 300000.0;

}  // namespace

std::optional<TimeUnits> parse_time_units(std::string_view text, Calendar calendar) {
  std::string t(text);
  while (!t.empty() && (t.back() == ' ' || t.back() == '\0')) t.pop_back();
  std::string lt = lower(t);
  // lower works byte by byte, so a position found in lt is also right in t.
  std::size_t since = lt.find(" since ");
  if (since == std::string::npos) return std::nullopt;
  std::string_view unit_text = std::string_view(t).substr(0, since);
  while (!unit_text.empty() && unit_text.front() == ' ') unit_text.remove_prefix(1);
  const int months = unit_months(unit_text);
  // The 0 only makes the optional hold a value, so that the next line refuses just those texts
  // that are neither kind of unit.
  auto spu = months > 0 ? std::optional<std::int64_t>(0) : unit_seconds(unit_text);
  if (!spu) return std::nullopt;

  Cursor c{std::string_view(t).substr(since + 7)};
  c.blanks();
  DateTime ref;
  // The year's sign is taken first, because the same character separates year, month and day.
  bool negative_year = c.take('-');
  auto y = c.number(6);
  if (!y || !c.take('-')) return std::nullopt;
  auto mo = c.number(2);
  if (!mo || !c.take('-')) return std::nullopt;
  auto d = c.number(2);
  if (!d) return std::nullopt;
  ref.year = negative_year ? -*y : *y;
  ref.month = *mo;
  ref.day = *d;
  double fraction_s = 0.0;
  int zone_minutes = 0;
  if (c.take('T') || c.take('t')) {
    // time follows directly
  } else {
    c.blanks();
  }
  // A digit here means a time of day. In "2000-01-01 +01:00" the sign fails the test and the text
  // goes on to the zone.
  if (!c.at_end() && std::isdigit(static_cast<unsigned char>(c.s[c.k]))) {
    auto h = c.number(2);
    if (!h) return std::nullopt;
    ref.hour = *h;
    if (c.take(':')) {
      auto mi = c.number(2);
      if (!mi) return std::nullopt;
      ref.minute = *mi;
      if (c.take(':')) {
        auto se = c.number(2);
        if (!se) return std::nullopt;
        ref.second = *se;
        if (c.take('.')) {
          double scale = 0.1;
          // The digits must be consumed even though their value is dropped, or the zone would be
          // looked for in the middle of them.
          while (!c.at_end() && std::isdigit(static_cast<unsigned char>(c.s[c.k]))) {
            fraction_s += scale * (c.s[c.k++] - '0');
            scale *= 0.1;
          }
        }
      }
    }
  }
  c.blanks();
  if (!c.at_end()) {
    std::string zone = lower(c.s.substr(c.k));
    if (zone == "z" || zone == "utc" || zone == "gmt") {
      // UTC
    } else {
      Cursor z{c.s.substr(c.k)};
      // "+05:30" and "+0530" both give 330 minutes, "+05" gives 300. Anything left over refuses
      // the whole text.
      int sign = z.take('+') ? 1 : z.take('-') ? -1 : 0;
      if (sign == 0) return std::nullopt;
      auto zh = z.number(2);
      if (!zh) return std::nullopt;
      int zm = 0;
      if (z.take(':')) {
        auto m = z.number(2);
        if (!m) return std::nullopt;
        zm = *m;
      } else if (!z.at_end()) {
        auto m = z.number(2);
        if (!m) return std::nullopt;
        zm = *m;
      }
      z.blanks();
      if (!z.at_end()) return std::nullopt;
      zone_minutes = sign * (*zh * 60 + zm);
    }
  }
  // Has to come before the zone shift, which passes the date to day_number unchecked.
  if (!valid_date(calendar, ref)) return std::nullopt;
  // Whole seconds only: a fractional reference second would shift every date
  // by less than the rounding of decode_time, so it is dropped.
  (void)fraction_s;
  // A positive zone is ahead of UTC, so it is subtracted: midnight of 2000-01-01 at +01:00 becomes
  // 23:00 on 1999-12-31.
  if (zone_minutes != 0) {
    // Local reference time to UTC.
    std::int64_t total = (day_number(calendar, ref.year, ref.month, ref.day) * 86400) + ref.hour * 3600 +
                         ref.minute * 60 + ref.second - static_cast<std::int64_t>(zone_minutes) * 60;
    std::int64_t dn = floor_div(total, 86400);
    std::int64_t sod = total - dn * 86400;
    date_of_day_number(calendar, dn, ref.year, ref.month, ref.day);
    ref.hour = static_cast<int>(sod / 3600);
    ref.minute = static_cast<int>(sod / 60 % 60);
    ref.second = static_cast<int>(sod % 60);
  }
  return TimeUnits{*spu, months, ref, calendar, t};
}

std::optional<DateTime> decode_time(const TimeUnits& u, double value) {
  if (!std::isfinite(value)) return std::nullopt;
  if (u.months_per_unit > 0) {
    // A fraction of a month or year names no date. The size limit also keeps the conversion to an
    // integer in range.
    if (value != std::floor(value) || std::fabs(value) * u.months_per_unit > max_month_count) return std::nullopt;
    // Counts months from year 0: January 2000 plus 14 months is 24014, which splits into year 2001
    // and month 3.
    const std::int64_t month0 = static_cast<std::int64_t>(u.reference.year) * 12 + (u.reference.month - 1) +
                                static_cast<std::int64_t>(value) * u.months_per_unit;
    DateTime d = u.reference;
    d.year = static_cast<int>(floor_div(month0, 12));
    d.month = static_cast<int>(month0 - static_cast<std::int64_t>(d.year) * 12) + 1;
    // One month after 31 January is the last day of February. The day is cut from the reference
    // each time, so two months after is 31 March again.
    d.day = std::min(d.day, days_in_month(u.calendar, d.year, d.month));
    // A day that falls among the dropped dates of October 1582 moves on to the first Gregorian
    // day.
    if (u.calendar == Calendar::standard && d.year == 1582 && d.month == 10 && d.day > 4 && d.day < 15) d.day = 15;
    if (!valid_date(u.calendar, d)) return std::nullopt;
    return d;
  }
  double seconds = value * static_cast<double>(u.seconds_per_unit);
  // This is 2 to the power 53, past which a double cannot hold every whole second; it also keeps
  // llround in range.
  if (std::fabs(seconds) > 9007199254740992.0) return std::nullopt;
  // Rounds because values in days are rarely exact: 0.041666666 days is 3599.99994 seconds, which
  // truncation would turn into 00:59:59 instead of 01:00:00.
  std::int64_t offset = std::llround(seconds);
  std::int64_t total = day_number(u.calendar, u.reference.year, u.reference.month, u.reference.day) * 86400 +
                       u.reference.hour * 3600 + u.reference.minute * 60 + u.reference.second + offset;
  std::int64_t dn = floor_div(total, 86400);
  std::int64_t sod = total - dn * 86400;
  DateTime d;
  // Beyond the civil years the Gregorian conversion supports.
  if (dn > 11000000 || dn < -11000000) return std::nullopt;
  date_of_day_number(u.calendar, dn, d.year, d.month, d.day);
  d.hour = static_cast<int>(sod / 3600);
  d.minute = static_cast<int>(sod / 60 % 60);
  d.second = static_cast<int>(sod % 60);
  return d;
}

// An empty result means the value decodes. A fractional month or year is tested first, as it has a
// more exact reason to give than the general message.
std::string time_value_problem(const TimeUnits& u, double value) {
  if (decode_time(u, value)) return {};
  if (u.months_per_unit > 0 && std::isfinite(value) && value != std::floor(value))
    return std::string("is not a whole number of ") + (u.months_per_unit == 12 ? "years" : "months") + " (\"" + u.text +
           "\" counts calendar " + (u.months_per_unit == 12 ? "years" : "months") + ", whose fractions are no date)";
  return "is not a date in \"" + u.text + "\" (" + calendar_name(u.calendar) + " calendar)";
}

double days_since_reference(const TimeUnits& u, double value) {
  // Only fixed units scale by a plain product. Calendar units go through the date, since one month
  // is 31 days from 1 January but 30 from 1 April; a value without a date gives NaN.
  if (u.months_per_unit == 0) return value * static_cast<double>(u.seconds_per_unit) / 86400.0;
  const auto d = decode_time(u, value);
  if (!d) return std::nan("");
  return static_cast<double>(seconds_since_reference(u, *d)) / 86400.0;
}

// The day count's origin cancels in the subtraction, so this holds in each calendar as long as d
// is a date of u.calendar. Dates before the reference give negative seconds.
std::int64_t seconds_since_reference(const TimeUnits& u, const DateTime& d) {
  auto at = [&](const DateTime& x) {
    return day_number(u.calendar, x.year, x.month, x.day) * 86400 + x.hour * 3600 + x.minute * 60 + x.second;
  };
  return at(d) - at(u.reference);
}

std::string format_date(const DateTime& d) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", d.year, d.month, d.day, d.hour, d.minute, d.second);
  return buf;
}

}  // namespace tonguescan::extraction
