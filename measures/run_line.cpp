#include "measures/run_line.hpp"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <sstream>

namespace tonguescan {

namespace {

constexpr char hex_digits[] = "0123456789abcdef";

void put_text(std::string& out, const std::string& text) {
  out += ' ';
  if (text.empty()) {
    out += '-';
    return;
  }
  for (unsigned char c : text) {
    out += hex_digits[c >> 4];
    out += hex_digits[c & 15];
  }
}

void put_real(std::string& out, double value) {
  char buf[40];
  std::snprintf(buf, sizeof buf, " %a", value);
  out += buf;
}

void put_integer(std::string& out, long long value) { out += ' ' + std::to_string(value); }

// Reads the words of a line in order; any malformed word fails the whole.
class Words {
 public:
  explicit Words(std::string_view text) : in_(std::string(text)) {}
  bool ok() const { return ok_; }
  bool at_end() {
    std::string rest;
    return !(in_ >> rest);
  }
  std::string word() {
    std::string w;
    if (!(in_ >> w)) ok_ = false;
    return w;
  }
  std::string text() {
    const std::string w = word();
    if (w == "-") return {};
    std::string t;
    if (w.size() % 2 != 0) ok_ = false;
    for (std::size_t k = 0; ok_ && k + 1 < w.size(); k += 2) {
      const int hi = digit(w[k]), lo = digit(w[k + 1]);
      if (hi < 0 || lo < 0) ok_ = false;
      t += static_cast<char>(hi * 16 + lo);
    }
    return t;
  }
  double real() {
    const std::string w = word();
    char* end = nullptr;
    errno = 0;
    const double v = std::strtod(w.c_str(), &end);
    if (w.empty() || *end != '\0') ok_ = false;
    return v;
  }
  long long integer() {
    const std::string w = word();
    char* end = nullptr;
    const long long v = std::strtoll(w.c_str(), &end, 10);
    if (w.empty() || *end != '\0') ok_ = false;
    return v;
  }

 private:
  static int digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
  }
  std::istringstream in_;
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
  put_real(out, static_cast<double>(id.threshold));
  for (const std::string* text : {&id.sense, &id.date, &id.source}) put_text(out, *text);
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
  if (!w.ok() || index < 0 || count < 0 || count > 1000000) return std::nullopt;
  for (long long k = 0; k < count && w.ok(); ++k) {
    StreamerRecord s;
    s.number = static_cast<int>(w.integer());
    for (double* v : {&s.base_start_lon, &s.base_start_lat, &s.base_end_lon, &s.base_end_lat, &s.base_length_km,
                      &s.along_km, &s.width_km, &s.area_km2, &s.centroid_lon, &s.centroid_lat, &s.tip_lon, &s.tip_lat,
                      &s.tip_distance_km, &s.lat_min, &s.lat_max, &s.axis_azimuth_deg}) {
      *v = w.real();
    }
    const long long direction = w.integer(), tilt = w.integer();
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
  if (!w.ok() || !w.at_end()) return std::nullopt;
  return line;
}

}  // namespace tonguescan
