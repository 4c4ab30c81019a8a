/*
 * Turns text that names times, levels and hemispheres into values, and those into indices of one
 * field. The parsers look at the text alone and answer nullopt when it is malformed. select
 * compares the parsed values with the coordinates of the open field, so questions that depend on
 * the file, such as whether a date exists in its calendar, are settled there. Without a level or
 * time choice it takes every index.
 */
#include "extraction/selection.hpp"

#include <charconv>
#include <cmath>

#include "extraction/field_error.hpp"
#include "extraction/field_rules.hpp"

namespace tonguescan::extraction {
namespace {

std::optional<int> digits(std::string_view s) {
  // Six characters at most keep the value well inside an int.
  if (s.empty() || s.size() > 6) return std::nullopt;
  int v = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  // Text left over after the number, as in "12x", is refused.
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return v;
}

std::optional<DateTime> parse_bound(std::string_view s, bool last) {
  DateTime d;
  std::size_t sep = s.find_first_of("T ");
  std::string_view date = s.substr(0, sep);
  // The search starts at index 1 because a dash at index 0 is the sign of the year: "-0044-03-15"
  // splits at 5 and 8 and gives year -44. An empty date finds no dash and returns before date[0]
  // is read.
  std::size_t a = date.find('-', 1), b = a == std::string_view::npos ? a : date.find('-', a + 1);
  if (b == std::string_view::npos) return std::nullopt;
  auto y = digits(date.substr(date[0] == '-' ? 1 : 0, a - (date[0] == '-' ? 1 : 0)));
  auto m = digits(date.substr(a + 1, b - a - 1)), dd = digits(date.substr(b + 1));
  if (!y || !m || !dd) return std::nullopt;
  d.year = date[0] == '-' ? -*y : *y;
  d.month = *m;
  d.day = *dd;
  if (sep == std::string_view::npos) {
    if (last) d.hour = 23, d.minute = 59, d.second = 59;
    return d;
  }
  std::string_view time = s.substr(sep + 1);
  int* parts[3] = {&d.hour, &d.minute, &d.second};
  // Parts left out keep the values DateTime starts with, for an upper bound too: only a bare date
  // is stretched to the end of its day.
  for (int k = 0; k < 3 && !time.empty(); ++k) {
    std::size_t c = time.find(':');
    auto v = digits(time.substr(0, c));
    if (!v) return std::nullopt;
    *parts[k] = *v;
    time = c == std::string_view::npos ? std::string_view{} : time.substr(c + 1);
    // A colon must be followed by another part, so "06:" is refused.
    if (c != std::string_view::npos && time.empty()) return std::nullopt;
  }
  if (!time.empty()) return std::nullopt;
  return d;
}

}  // namespace

std::optional<TimeRange> parse_time_range(std::string_view text) {
  std::size_t slash = text.find('/');
  if (slash == std::string_view::npos) {
    // One date: that day, or that time when a time is given.
    auto first = parse_bound(text, false), last = parse_bound(text, true);
    if (!first || !last) return std::nullopt;
    return TimeRange{*first, *last};
  }
  auto first = parse_bound(text.substr(0, slash), false);
  auto last = parse_bound(text.substr(slash + 1), true);
  if (!first || !last) return std::nullopt;
  return TimeRange{*first, *last};
}

std::optional<std::vector<double>> parse_levels(std::string_view text) {
  std::vector<double> out;
  while (true) {
    std::size_t comma = text.find(',');
    std::string_view item = text.substr(0, comma);
    double v = 0.0;
    auto [end, ec] = std::from_chars(item.data(), item.data() + item.size(), v);
    // The empty test catches "", "500," and "500,,300"; from_chars also reads "inf" and "nan",
    // which isfinite turns away.
    if (item.empty() || ec != std::errc() || end != item.data() + item.size() || !std::isfinite(v)) return std::nullopt;
    out.push_back(v);
    if (comma == std::string_view::npos) break;
    text = text.substr(comma + 1);
  }
  return out;
}

std::optional<std::vector<Hemisphere>> parse_hemispheres(std::string_view text) {
  if (text == "nh") return std::vector{Hemisphere::north};
  if (text == "sh") return std::vector{Hemisphere::south};
  if (text == "both") return std::vector{Hemisphere::north, Hemisphere::south};
  return std::nullopt;
}

const char* hem_code(Hemisphere h) { return h == Hemisphere::north ? "nh" : "sh"; }

Selection select(const FieldReader& reader, const std::optional<std::vector<double>>& levels,
                 const std::optional<TimeRange>& times, const std::vector<Hemisphere>& hems) {
  Selection s;
  s.hems = hems;
  // fail always throws, so the code after each check may rely on what was tested.
  auto fail = [&](const std::string& what) { throw FieldError(reader.path(), reader.variable(), what); };
  if (levels) {
    if (!reader.vertical()) fail("has no vertical coordinate to choose levels from");
    const auto& values = reader.vertical()->values;
    for (double want : *levels) {
      // The size of the list stands for not found. The first match wins, and a level asked for
      // twice is listed twice.
      std::size_t found = values.size();
      for (std::size_t k = 0; k < values.size(); ++k)
        if (same_level(values[k], want)) {
          found = k;
          break;
        }
      if (found == values.size()) {
        char buf[64];
        std::snprintf(buf, sizeof buf, "%g", want);
        fail(std::string("level ") + buf + " is not in " + reader.vertical()->name);
      }
      s.levels.push_back(found);
    }
  } else {
    for (std::size_t k = 0; k < reader.level_count(); ++k) s.levels.push_back(k);
  }
  if (times) {
    if (!reader.time()) fail("has no time coordinate to choose times from");
    if (!valid_date(reader.time()->units.calendar, times->first) ||
        !valid_date(reader.time()->units.calendar, times->last))
      fail(std::string("time range holds a date that is not in the ") + calendar_name(reader.time()->units.calendar) +
           " calendar");
    for (std::size_t t = 0; t < reader.time_count(); ++t) {
      DateTime d = *reader.date(t);
      if (times->first <= d && d <= times->last) s.times.push_back(t);
    }
    // A range whose first date is after its last matches nothing and ends here too.
    if (s.times.empty()) fail("no time step from " + format_date(times->first) + " to " + format_date(times->last));
  } else {
    for (std::size_t t = 0; t < reader.time_count(); ++t) s.times.push_back(t);
  }
  return s;
}

}  // namespace tonguescan::extraction
