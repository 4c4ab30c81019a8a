#include "measures/number_text.hpp"

#include <charconv>
#include <cmath>

namespace tonguescan {

namespace {

std::string without_negative_zero(std::string text) {
  // "-0.00" becomes "0.00"; "-0.05" keeps its sign because the 5 is found.
  if (!text.empty() && text[0] == '-' && text.find_first_not_of("0.", 1) == std::string::npos) text.erase(0, 1);
  return text;
}

}  // namespace

std::string fixed_text(double value, int decimals) {
  if (!std::isfinite(value)) return {};
  char buf[400];  // a double's integer part has at most 309 digits
  const auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, decimals);
  // Too many decimals for the buffer end here as an empty field, not as cut digits.
  if (res.ec != std::errc()) return {};
  return without_negative_zero(std::string(buf, res.ptr));
}

namespace {

// The shortest text that reads back as the same value of its type.
template <typename Real>
std::string shortest_text(Real value) {
  if (!std::isfinite(value)) return {};
  char buf[64];
  const auto res = std::to_chars(buf, buf + sizeof buf, value);
  if (res.ec != std::errc()) return {};
  return without_negative_zero(std::string(buf, res.ptr));
}

}  // namespace

std::string float_text(float value) { return shortest_text(value); }

std::string double_text(double value) { return shortest_text(value); }

}  // namespace tonguescan
