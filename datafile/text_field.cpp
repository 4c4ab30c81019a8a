/*
 * Measures, trims, compares and fills text fields whose unused tail is blank. The trimming
 * functions return views into the caller's characters, which must outlive them, while fit_field
 * returns a copy.
 */
#include "datafile/text_field.hpp"

#include <algorithm>

namespace tonguescan {

namespace {

bool is_blank_or_nul(char c) { return c == ' ' || c == '\0'; }

}  // namespace

int strend(std::string_view text) {
  // i stays one past the character tested, so it is already the position counted from 1: "ab"
  // followed by two blanks gives 2.
  for (std::size_t i = text.size(); i > 0; --i) {
    if (!is_blank_or_nul(text[i - 1])) return static_cast<int>(i);
  }
  return 0;
}

int strbeg(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (!is_blank_or_nul(text[i])) return static_cast<int>(i + 1);
  }
  return 0;
}

std::string_view trim_blanks(std::string_view field) {
  std::size_t end = field.find_last_not_of(' ');
  return end == std::string_view::npos ? field.substr(0, 0) : field.substr(0, end + 1);
}

std::string_view trim_blanks_and_nuls(std::string_view field) {
  return field.substr(0, static_cast<std::size_t>(strend(field)));
}

std::string fit_field(std::string_view text, std::size_t width) {
  return std::string(trim_blanks(text.substr(0, std::min(width, text.size()))));
}

bool equal_padded(std::string_view a, std::string_view b) {
  // Swaps only the local views, so that a is the longer one. "ab" against "ab" plus two blanks
  // then has equal heads and a blank tail; a NUL in the tail would make them differ.
  if (a.size() < b.size()) std::swap(a, b);
  std::string_view head = a.substr(0, b.size());
  std::string_view tail = a.substr(b.size());
  return head == b && tail.find_first_not_of(' ') == std::string_view::npos;
}

void TextField::assign(std::string_view text) const {
  std::size_t n = std::min(text.size(), chars_.size());
  std::copy_n(text.data(), n, chars_.data());
  // Text as long as the field or longer leaves n at the field length, and nothing is padded.
  std::fill(chars_.begin() + static_cast<std::ptrdiff_t>(n), chars_.end(), ' ');
}

}  // namespace tonguescan
