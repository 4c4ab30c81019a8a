#pragma once
// Checks of the commands' numeric options, so that a value that is empty,
// out of range or too long to read says what is wrong in one short line
// (CLI11 would take an empty value as 0, and print its ranges as numbers of
// hundreds of digits).

#include <CLI/CLI.hpp>

#include <cerrno>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <string>

namespace tonguescan::cli {

// A value as a message quotes it: at most 40 characters.
inline std::string quoted_value(const std::string& value) {
  constexpr std::size_t longest = 40;
  return "\"" + (value.size() > longest
                     ? value.substr(0, longest) + "...\" (" + std::to_string(value.size()) + " characters)"
                     : value + "\"");
}

// Any number, not empty.
inline const CLI::Validator not_empty{
    [](std::string& value) { return value.empty() ? std::string("an empty value is not a number") : std::string(); },
    "", "not empty"};

// A whole number from 1 up (a count of workers, of shards).
inline const CLI::Validator count_from_one{
    [](std::string& value) -> std::string {
      char* end = nullptr;
      errno = 0;
      const long long n = value.empty() ? 0 : std::strtoll(value.c_str(), &end, 10);
      if (value.empty() || *end != '\0' || errno != 0 || n < 1 || n > INT_MAX)
        return quoted_value(value) + " is not a whole number from 1 to about two thousand million";
      return {};
    },
    "", "1 or more"};

// A number that a 32-bit float holds (the programs' contours and grids are
// single precision): finite and within its range.
inline const CLI::Validator single_precision{
    [](std::string& value) -> std::string {
      char* end = nullptr;
      const double v = value.empty() ? 0.0 : std::strtod(value.c_str(), &end);
      if (value.empty()) return "an empty value is not a number";
      if (*end != '\0') return quoted_value(value) + " is not a number";
      if (!std::isfinite(v) || std::fabs(v) > static_cast<double>(FLT_MAX))
        return quoted_value(value) + " is not a finite number within the range of a 32-bit float (3.4e38)";
      return {};
    },
    "", "finite"};

// A distance: positive, finite, and no more than the Earth's circumference
// (a contour of a single point, whatever its length).
inline const CLI::Validator positive_distance{[](std::string& value) -> std::string {
                                                char* end = nullptr;
                                                if (value.empty()) return "an empty value is not a number";
                                                const double v = std::strtod(value.c_str(), &end);
                                                if (*end != '\0') return quoted_value(value) + " is not a number";
                                                if (!(v > 0.0) || !std::isfinite(v))
                                                  return quoted_value(value) + " is not a positive finite number";
                                                return {};
                                              },
                                              "", "positive"};

}  // namespace tonguescan::cli
