/*
 * Turns a byte stream into lines, lines into items and items into typed fields. fetch_line loads
 * line_ and resets pos_, next_item moves pos_ along it and fetches further lines as needed, and
 * read_record converts each value and stores it through its FreeField. have_line_ says whether
 * line_ still belongs to the current record; clearing it is enough to drop the rest of a line.
 * Malformed values and overlong input are thrown as InputError with the file name and line.
 */
#include "driver/free_format.hpp"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace tonguescan {

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t'; }
bool ends_unquoted(char c) { return is_blank(c) || c == ',' || c == '/'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

std::string printable(std::string_view token) {
  std::string out;
  const std::string_view shown = token.substr(0, max_shown_bytes);
  for (const char ch : shown) {
    // As a signed char, a byte from 0x80 up would be negative and count as a control byte;
    // unsigned, it passes through as it is, while 0x1b becomes \x1b.
    const auto c = static_cast<unsigned char>(ch);
    if (c == '\t') {
      out += "\\t";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c < 0x20 || c == 0x7f) {
      static const char hex[] = "0123456789abcdef";
      out += "\\x";
      out += hex[c >> 4];
      out += hex[c & 0xf];
    } else {
      out += ch;
    }
  }
  if (token.size() > shown.size()) out += "... (" + std::to_string(token.size()) + " bytes)";
  return out;
}

std::optional<int> parse_integer(std::string_view t) {
  std::size_t k = 0;
  bool negative = false;
  if (k < t.size() && (t[k] == '+' || t[k] == '-')) negative = t[k++] == '-';
  if (k == t.size()) return std::nullopt;
  long long v = 0;
  for (; k < t.size(); ++k) {
    if (!is_digit(t[k])) return std::nullopt;
    v = v * 10 + (t[k] - '0');
    // Checked after each digit, so v cannot overflow however long the token is. The bound is one
    // above the largest int because -2147483648 is still a positive 2147483648 here; the check
    // after the sign refuses +2147483648.
    if (v > static_cast<long long>(std::numeric_limits<int>::max()) + 1) return std::nullopt;
  }
  if (negative) v = -v;
  if (v > std::numeric_limits<int>::max() || v < std::numeric_limits<int>::min()) return std::nullopt;
  return static_cast<int>(v);
}

std::optional<float> parse_real(std::string_view t) {
  // Check the form first: from_chars would also take "inf", "nan" and hex.
  std::string norm;
  std::size_t k = 0;
  if (k < t.size() && (t[k] == '+' || t[k] == '-')) {
    // from_chars accepts no leading plus, so only a minus is copied; with the exponent letter
    // rewritten too, +1.5D2 reaches it as 1.5e2.
    if (t[k] == '-') norm += '-';
    ++k;
  }
  std::size_t digits = 0;
  for (; k < t.size() && is_digit(t[k]); ++k, ++digits) norm += t[k];
  if (k < t.size() && t[k] == '.') {
    norm += t[k++];
    for (; k < t.size() && is_digit(t[k]); ++k, ++digits) norm += t[k];
  }
  // Digits on both sides of the point count together: 1. and .5 pass, a lone point or sign does
  // not.
  if (digits == 0) return std::nullopt;
  if (k < t.size() && (t[k] == 'e' || t[k] == 'E' || t[k] == 'd' || t[k] == 'D')) {
    norm += 'e';
    ++k;
    if (k < t.size() && (t[k] == '+' || t[k] == '-')) norm += t[k++];
    std::size_t exp_digits = 0;
    for (; k < t.size() && is_digit(t[k]); ++k, ++exp_digits) norm += t[k];
    if (exp_digits == 0) return std::nullopt;
  }
  if (k != t.size()) return std::nullopt;
  float v = 0.0f;
  // Straight to float: going through double could round twice.
  auto [end, ec] = std::from_chars(norm.data(), norm.data() + norm.size(), v, std::chars_format::general);
  if (ec == std::errc::result_out_of_range) {
    // A value below the smallest float is read as the nearest float (0 or a
    // subnormal), like any other value between two floats; strtof rounds it
    // correctly where from_chars only reports the range. Too large stays bad.
    v = std::strtof(norm.c_str(), nullptr);
    // strtof gives infinity for 1e39, which is refused, and 0 for 1e-50, which is kept.
    if (!std::isfinite(v)) return std::nullopt;
    return v;
  }
  if (ec != std::errc() || end != norm.data() + norm.size() || !std::isfinite(v)) return std::nullopt;
  return v;
}

FreeFormatReader::FreeFormatReader(std::FILE* stream, std::string file_name)
    : stream_(stream), file_name_(std::move(file_name)) {}

void FreeFormatReader::throw_long_line() const {
  // line_no_ counts only lines read to their end, so the one in hand is the next number.
  throw InputError(file_name_, line_no_ + 1, "line longer than " + std::to_string(max_line_bytes) + " bytes");
}

bool FreeFormatReader::fetch_line() {
  line_.clear();
  pos_ = 0;
  int c;
  bool any = false;
  while ((c = std::fgetc(stream_)) != EOF) {
    any = true;
    if (c == '\n') break;
    // One byte of slack for the CR of a CRLF line end, checked below.
    if (line_.size() > max_line_bytes) throw_long_line();
    line_.push_back(static_cast<char>(c));
  }
  // A blank line or a last line without a newline still counts as a line; only an immediate end of
  // file does not.
  if (!any) return false;
  if (!line_.empty() && line_.back() == '\r') line_.pop_back();
  if (line_.size() > max_line_bytes) throw_long_line();
  ++line_no_;
  return true;
}

std::optional<std::string> FreeFormatReader::read_line() {
  if (!fetch_line()) return std::nullopt;
  have_line_ = false;
  return line_;
}

FreeFormatReader::Item FreeFormatReader::first_item_of_line() {
  begin_record();
  if (!fetch_line()) return {Item::Kind::end_of_file, {}, line_no_};
  have_line_ = true;
  while (pos_ < line_.size() && is_blank(line_[pos_])) ++pos_;
  // next_item would run on to the following line when only blanks are left, so that case is
  // answered here.
  Item item = pos_ == line_.size() ? Item{Item::Kind::null, {}, line_no_} : next_item();
  end_record();
  return item;
}

void FreeFormatReader::begin_record() {
  have_line_ = false;
  // A value ending the last record leaves this set; a comma opening the new record would then pass
  // for its separator instead of giving a null.
  expect_separator_ = false;
}

void FreeFormatReader::end_record() { have_line_ = false; }

FreeFormatReader::Item FreeFormatReader::next_item() {
  for (;;) {
    if (!have_line_) {
      if (!fetch_line()) return {Item::Kind::end_of_file, {}, line_no_};
      have_line_ = true;
    }
    while (pos_ < line_.size() && is_blank(line_[pos_])) ++pos_;
    if (pos_ == line_.size()) {
      have_line_ = false;  // a line end separates like a blank
      continue;
    }
    const char c = line_[pos_];
    if (c == ',') {
      ++pos_;
      // Only the first comma after a value is a separator: 1,,2 gives 1, null, 2. The flag
      // outlasts a line end, so a comma opening the next line still belongs to the value before
      // it.
      if (expect_separator_) {
        expect_separator_ = false;
        continue;
      }
      return {Item::Kind::null, {}, line_no_};
    }
    if (c == '/') {
      ++pos_;
      return {Item::Kind::slash, {}, line_no_};
    }
    Item item{Item::Kind::value, {}, line_no_};
    if (c == '\'' || c == '"') {
      // A quoted text may run on over line ends, which are not part of it.
      ++pos_;
      for (;;) {
        if (pos_ == line_.size()) {
          if (!fetch_line()) return {Item::Kind::end_of_file, {}, line_no_};
          continue;
        }
        if (line_[pos_] == c) {
          // A doubled quote is recognised only within one line; a quote as the last byte of a line
          // closes the text.
          if (pos_ + 1 < line_.size() && line_[pos_ + 1] == c) {
            item.text.push_back(c);
            pos_ += 2;
            continue;
          }
          ++pos_;
          break;
        }
        // Each line is bounded by itself, but the text may span many, so its total is bounded too.
        if (item.text.size() >= max_line_bytes) {
          throw InputError(file_name_, item.line,
                           "quoted text longer than " + std::to_string(max_line_bytes) + " bytes");
        }
        item.text.push_back(line_[pos_++]);
      }
    } else {
      const std::size_t start = pos_;
      while (pos_ < line_.size() && !ends_unquoted(line_[pos_])) ++pos_;
      item.text.assign(line_, start, pos_ - start);
    }
    expect_separator_ = true;
    return item;
  }
}

bool FreeFormatReader::read_record(std::span<const FreeField> fields) {
  begin_record();
  for (const FreeField& f : fields) {
    Item item = next_item();
    if (item.kind == Item::Kind::end_of_file) return false;
    if (item.kind == Item::Kind::slash) break;
    if (item.kind == Item::Kind::null) continue;
    switch (f.kind) {
      case FreeField::Kind::text:
        for (std::size_t k = 0; k < f.width; ++k) f.text[k] = k < item.text.size() ? item.text[k] : ' ';
        break;
      case FreeField::Kind::integer: {
        auto v = parse_integer(item.text);
        if (!v)
          throw InputError(file_name_, item.line,
                           std::string(f.name) + " \"" + printable(item.text) + "\" is not an integer");
        *f.integer = *v;
        break;
      }
      case FreeField::Kind::real: {
        auto v = parse_real(item.text);
        if (!v)
          throw InputError(file_name_, item.line,
                           std::string(f.name) + " \"" + printable(item.text) + "\" is not a number");
        *f.real = *v;
        break;
      }
    }
  }
  end_record();
  return true;
}

}  // namespace tonguescan
