#pragma once
// The global history of the files made from a field or from a climatology,
// written as the netCDF tools of the field write theirs: one line per
// step, the newest first, each a time and what was run.

#include <cstdlib>
#include <ctime>
#include <string>

namespace tonguescan::extraction {

// "<ISO 8601 time in UTC>: <what>". SOURCE_DATE_EPOCH (seconds since 1970),
// when set, is the time, for reproducible files.
inline std::string history_line(const std::string& what) {
  std::time_t now = std::time(nullptr);
  if (const char* epoch = std::getenv("SOURCE_DATE_EPOCH"); epoch != nullptr && *epoch != '\0') {
    char* end = nullptr;
    const long long v = std::strtoll(epoch, &end, 10);
    if (*end == '\0' && v >= 0) now = static_cast<std::time_t>(v);
  }
  std::tm utc{};
  gmtime_r(&now, &utc);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%SZ", &utc);
  return std::string(stamp) + ": " + what;
}

// The new line on top of the history of the file it was made from.
inline std::string history_below(const std::string& line, const std::string& earlier) {
  if (earlier.empty()) return line;
  if (line.empty()) return earlier;
  return line + "\n" + earlier;
}

}  // namespace tonguescan::extraction
