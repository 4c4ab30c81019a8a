/*
 * Turns a traced closed line into text records, one line per point. printed_contour sends each
 * vertex through printed_point, drops repeats and picks the starting vertex; append_records then
 * copies the stored texts behind a prefix built once per contour. Comparison and ordering work on
 * the printed form, not on the original doubles, so a contour in memory and its records describe
 * the same points. Conversions that fail throw std::runtime_error.
 */
#include "extraction/contour_records.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <stdexcept>

#include "driver/free_format.hpp"

namespace tonguescan::extraction {
namespace {

std::string fixed_text(double v) {
  char buf[64];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, printed_decimals);
  if (ec != std::errc()) throw std::runtime_error("coordinate cannot be printed");
  std::string s(buf, end);
  // A tiny negative such as -0.00003 rounds to "-0.0000". Points compare by text too, so two
  // spellings of zero would defeat the duplicate test.
  if (s == "-0.0000") s = "0.0000";
  return s;
}

float read_back(const std::string& text) {
  auto v = parse_real(text);
  if (!v) throw std::runtime_error("printed coordinate \"" + text + "\" does not read back");
  return *v;
}

bool ends_token(char c) { return c == ' ' || c == ',' || c == '/' || c == '\'' || c == '"' || c == '\t'; }

}  // namespace

PrintedPoint printed_point(double lon_deg, double lat_deg) {
  // fmod keeps the sign of its dividend, hence the correction below: -190 gives -10, then 350, and
  // ends as 170.
  double l = std::fmod(lon_deg + 180.0, 360.0);
  if (l < 0.0) l += 360.0;
  l -= 180.0;
  PrintedPoint p;
  p.lon_text = fixed_text(l);
  // The wrap cannot catch this case: 179.99997 is inside the range and reaches 180 only when
  // rounded to four decimals.
  if (p.lon_text == "180.0000") p.lon_text = "-180.0000";
  p.lat_text = fixed_text(lat_deg);
  p.lon = read_back(p.lon_text);
  p.lat = read_back(p.lat_text);
  return p;
}

std::vector<PrintedPoint> printed_contour(const ClosedLine& line) {
  std::vector<PrintedPoint> pts;
  pts.reserve(line.size());
  for (std::size_t k = 0; k < line.size(); ++k) {
    PrintedPoint p = printed_point(line.lon[k], line.lat[k]);
    // The comparison is with the last point kept, so a whole run of equal points shrinks to one.
    if (!pts.empty() && pts.back() == p) continue;
    pts.push_back(std::move(p));
  }
  while (pts.size() > 1 && pts.back() == pts.front()) pts.pop_back();
  if (pts.size() < 3) return {};
  std::size_t first = 0;
  for (std::size_t k = 1; k < pts.size(); ++k)
    if (pts[k].lon < pts[first].lon || (pts[k].lon == pts[first].lon && pts[k].lat < pts[first].lat)) first = k;
  // Rotation preserves the cyclic order, so the same ring gives the same records wherever its
  // tracing began.
  std::rotate(pts.begin(), pts.begin() + static_cast<long>(first), pts.end());
  return pts;
}

// The value is narrowed to float before rounding; 2.5 gives 3 and -2.5 gives -3.
int level_code(double level_value) { return static_cast<int>(std::lroundf(static_cast<float>(level_value))); }

std::string threshold_text(float threshold) {
  char buf[64];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, threshold);
  if (ec != std::errc()) throw std::runtime_error("threshold cannot be printed");
  return std::string(buf, end);
}

std::string source_text(const std::string& variable, const std::optional<DateTime>& date) {
  std::string suffix;
  if (date) {
    char buf[48];
    std::snprintf(buf, sizeof buf, "_%04d%02d%02d_%02d", date->year, date->month, date->day, date->hour);
    suffix = buf;
  }
  std::string name = variable;
  // Only the name is cut, never the date: a suffix like "_20200106_12" takes 12 characters and
  // leaves 13 for the name.
  if (name.size() + suffix.size() > 25) name.resize(suffix.size() < 25 ? 25 - suffix.size() : 0);
  return name + suffix;
}

void append_records(std::string& out, const RecordHeader& h, const std::vector<PrintedPoint>& points) {
  std::string prefix;
  if (h.layout == RecordLayout::a) {
    // An empty source must be quoted as well, or the record would lose a field.
    bool plain = !h.source.empty();
    for (char c : h.source) plain = plain && !ends_token(c);
    if (plain) {
      prefix = h.source;
    } else {
      prefix = "'";
      // An apostrophe inside the quotes is doubled so that it does not end the token: it's becomes
      // 'it''s'.
      for (char c : h.source) prefix += c == '\'' ? std::string("''") : std::string(1, c);
      prefix += "'";
    }
  } else {
    char buf[64];
    if (h.date)
      std::snprintf(buf, sizeof buf, "%04d %02d %02d %02d", h.date->year, h.date->month, h.date->day, h.date->hour);
    else
      std::snprintf(buf, sizeof buf, "0000 00 00 00");
    prefix = buf;
  }
  prefix += ' ';
  prefix += h.hem_code;
  prefix += ' ';
  prefix += std::to_string(h.level);
  prefix += ' ';
  prefix += threshold_text(h.threshold);
  prefix += ' ';
  for (const PrintedPoint& p : points) {
    out += prefix;
    out += p.lon_text;
    out += ' ';
    out += p.lat_text;
    out += '\n';
  }
}

}  // namespace tonguescan::extraction
