/*
 * Turns a measured run into one line of blank-separated words and back. The words carry no field
 * names, so run_line and parse_run_line must go through the fields in exactly the same order, and
 * a change to one needs the same change in the other. The parser pulls words through a reader
 * whose failure flag, once set, stays set; it can therefore read several fields in a row and test
 * the flag once, before any count is used.
 */
#include "measures/run_line.hpp"

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace tonguescan {

namespace {

constexpr char hex_digits[] = "0123456789abcdef";

// Writes the separating blank first, then two hex digits per byte, high half first: "nh" becomes "
// 6e68". An empty text needs the "-" because no word at all would shift every later field by one.
void put_text(std::string& out, const std::string& text) {
  out += ' ';
  if (text.empty()) {
    out += '-';
    return;
  }
  // Unsigned, because a byte above 127 held in a signed char would give a negative index into
  // hex_digits.
  for (unsigned char c : text) {
    out += hex_digits[c >> 4];
    out += hex_digits[c & 15];
  }
}

// The longest finite double takes 24 characters in this form, so with the blank and the NUL it
// fits the buffer. NaN and infinity come out as words, which real() leaves to strtod.
void put_real(std::string& out, double value) {
  char buf[40];
  std::snprintf(buf, sizeof buf, " %a", value);
  out += buf;
}

void put_integer(std::string& out, long long value) { out += ' ' + std::to_string(value); }

// Reads the words of a line in order; any malformed word fails the whole.
// Words are separated by white space, as a stream's >> takes them; read in
// place, since a climatology's table is read back this way at its end, a
// line for every run.
class Words {
 public:
  explicit Words(std::string_view text) : rest_(text) {}
  bool ok() const { return ok_; }
  // Consumes a word when there is one, so it belongs after the last field.
  bool at_end() { return next().empty(); }
  std::string_view word() {
    const std::string_view w = next();
    if (w.empty()) ok_ = false;
    return w;
  }
  // Reverses put_text. An odd length or a character other than 0-9 and a-f sets the failure flag,
  // after which the returned text means nothing.
  std::string text() {
    const std::string_view w = word();
    if (w == "-") return {};
    std::string t;
    if (w.size() % 2 != 0) ok_ = false;
    t.reserve(w.size() / 2);
    for (std::size_t k = 0; ok_ && k + 1 < w.size(); k += 2) {
      const int hi = digit(w[k]), lo = digit(w[k + 1]);
      if (hi < 0 || lo < 0) ok_ = false;
      t += static_cast<char>(hi * 16 + lo);
    }
    return t;
  }
  double real() {
    const std::string_view w = word();
    // The hexadecimal form that put_real writes, without the C library's
    // locale and general parse: exact either way.
    const bool minus = !w.empty() && w.front() == '-';
    const std::string_view digits = w.substr(minus ? 1 : 0);
    // from_chars takes no "0x" and would accept a minus sign of its own, so the prefix is skipped
    // and a sign behind it is kept out. For "-0x1.8p+1" it sees "1.8p+1", gives 3, and the result
    // is -3.
    if (digits.size() > 2 && digits[0] == '0' && digits[1] == 'x' && digits[2] != '-' && digits[2] != '+') {
      double v = 0.0;
      const auto [end, error] =
          std::from_chars(digits.data() + 2, digits.data() + digits.size(), v, std::chars_format::hex);
      if (error == std::errc() && end == digits.data() + digits.size()) return minus ? -v : v;
    }
    char buf[64];
    if (!terminated(w, buf)) return 0.0;
    char* end = nullptr;
    errno = 0;
    const double v = std::strtod(buf, &end);
    // strtod stops at the first character it cannot use; anything but the NUL there means the word
    // was not a number throughout.
    if (*end != '\0') ok_ = false;
    return v;
  }
  long long integer() {
    char buf[64];
    if (!terminated(word(), buf)) return 0;
    char* end = nullptr;
    const long long v = std::strtoll(buf, &end, 10);
    if (*end != '\0') ok_ = false;
    return v;
  }

 private:
  static bool space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }
  // Gives the next word as a view into the caller's text, without copying, or an empty view once
  // only white space is left.
  std::string_view next() {
    std::size_t a = 0;
    while (a < rest_.size() && space(rest_[a])) ++a;
    std::size_t b = a;
    while (b < rest_.size() && !space(rest_[b])) ++b;
    const std::string_view w = rest_.substr(a, b - a);
    rest_.remove_prefix(b);
    return w;
  }
  // A copy with its NUL for the C conversions; no number is that long.
  bool terminated(std::string_view w, char (&buf)[64]) {
    // An empty word would pass the callers' end test as 0, and an embedded NUL would hide whatever
    // follows it. The size limit leaves room for the terminator: at most 63 characters.
    if (w.empty() || w.size() >= sizeof buf || w.find('\0') != std::string_view::npos) {
      ok_ = false;
      return false;
    }
    w.copy(buf, w.size());
    buf[w.size()] = '\0';
    return true;
  }
  static int digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
  }
  std::string_view rest_;
  bool ok_ = true;
};

}  // namespace

std::string run_line(const RunLine& line) {
  const RunIdentity& id = line.run.identity;
  std::string out = "S";
  put_integer(out, static_cast<long long>(line.index));
  put_real(out, line.time);
  for (const std::string* text : {&id.input, &id.output, &id.hemisphere}) put_text(out, *text);
  put_integer(out, id.level);
  // Widening a float to double is exact, so the parser's cast back to float restores the same
  // value.
  put_real(out, static_cast<double>(id.threshold));
  for (const std::string* text : {&id.sense, &id.date, &id.source}) put_text(out, *text);
  // The count goes ahead of the streamers because the parser has no other mark for where they end.
  put_integer(out, static_cast<long long>(line.run.streamers.size()));
  for (const StreamerRecord& s : line.run.streamers) {
    put_integer(out, s.number);
    for (double v : {s.base_start_lon, s.base_start_lat, s.base_end_lon, s.base_end_lat, s.base_length_km, s.along_km,
                     s.width_km, s.area_km2, s.centroid_lon, s.centroid_lat, s.tip_lon, s.tip_lat, s.tip_distance_km,
                     s.lat_min, s.lat_max, s.axis_azimuth_deg}) {
      put_real(out, v);
    }
    put_integer(out, s.direction == AxisDirection::poleward ? 1 : 0);
    put_integer(out, s.tilt == Tilt::anticyclonic ? 1 : 0);
    put_integer(out, s.cells);
    put_real(out, s.cells_area_km2);
    put_integer(out, static_cast<long long>(s.contents.size()));
    for (double v : s.contents) put_real(out, v);
  }
  out += '\n';
  return out;
}

std::optional<RunLine> parse_run_line(std::string_view text) {
  // The line feed is written last, with the line: without it the line is
  // torn, and its last number may read as another value.
  if (text.empty() || text.back() != '\n') return std::nullopt;
  text.remove_suffix(1);
  // The reader takes a line feed as plain white space, so two lines run together have to be
  // refused here.
  if (text.find('\n') != std::string_view::npos) return std::nullopt;
  Words w(text);
  if (w.word() != "S") return std::nullopt;
  RunLine line;
  const long long index = w.integer();
  line.index = static_cast<std::size_t>(index);
  line.time = w.real();
  RunIdentity& id = line.run.identity;
  id.input = w.text();
  id.output = w.text();
  id.hemisphere = w.text();
  id.level = static_cast<std::int32_t>(w.integer());
  id.threshold = static_cast<float>(w.real());
  id.sense = w.text();
  id.date = w.text();
  id.source = w.text();
  const long long count = w.integer();
  // Nothing read so far is relied on before this test. The index is checked in its signed form,
  // since a negative one has already wrapped in line.index, and the limit on count bounds the loop
  // below.
  if (!w.ok() || index < 0 || count < 0 || count > 1000000) return std::nullopt;
  for (long long k = 0; k < count && w.ok(); ++k) {
    StreamerRecord s;
    s.number = static_cast<int>(w.integer());
    // Same order as the list in run_line; swapping two entries in only one of them would exchange
    // their values without any error.
    for (double* v : {&s.base_start_lon, &s.base_start_lat, &s.base_end_lon, &s.base_end_lat, &s.base_length_km,
                      &s.along_km, &s.width_km, &s.area_km2, &s.centroid_lon, &s.centroid_lat, &s.tip_lon, &s.tip_lat,
                      &s.tip_distance_km, &s.lat_min, &s.lat_max, &s.axis_azimuth_deg}) {
      *v = w.real();
    }
    const long long direction = w.integer(), tilt = w.integer();
    // A malformed word reads as 0 and passes this test; the ok() test after the contents count
    // catches it.
    if ((direction != 0 && direction != 1) || (tilt != 0 && tilt != 1)) return std::nullopt;
    s.direction = direction == 1 ? AxisDirection::poleward : AxisDirection::equatorward;
    s.tilt = tilt == 1 ? Tilt::anticyclonic : Tilt::cyclonic;
    s.cells = w.integer();
    s.cells_area_km2 = w.real();
    const long long contents = w.integer();
    if (!w.ok() || contents < 0 || contents > 3000) return std::nullopt;
    for (long long c = 0; c < contents && w.ok(); ++c) s.contents.push_back(w.real());
    line.run.streamers.push_back(s);
  }
  // Words left over mean the counts and the line disagree, so the whole line is refused.
  if (!w.ok() || !w.at_end()) return std::nullopt;
  return line;
}

}  // namespace tonguescan
