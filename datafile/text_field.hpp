#pragma once
// Blank-padded fixed-length text fields, the text type of the data-file
// library's interface.
//
// Text inputs are std::string_view: the view's length is the field length,
// and each routine says which trailing characters it ignores (blanks only,
// or blanks and NULs). Text outputs are TextField: a caller-owned field of
// fixed length that the routine fills from the start, cuts at the field
// length and pads with blanks. PaddedText<N> owns such a field.

#include <array>
#include <cstddef>
#include <span>
#include <string>
#include <string_view>

namespace tonguescan {

// Position, counting from 1, of the last character that is neither a blank
// nor a NUL; 0 when there is none.
int strend(std::string_view text);
// Position, counting from 1, of the first character that is neither a blank
// nor a NUL; 0 when there is none.
int strbeg(std::string_view text);

// The field up to its last non-blank character (NULs are kept).
std::string_view trim_blanks(std::string_view field);
// The field up to strend (trailing blanks and NULs dropped).
std::string_view trim_blanks_and_nuls(std::string_view field);

// The text as it lands in a blank-padded field of `width` characters and is
// then stored without trailing blanks: cut at `width`, trailing blanks
// dropped. Used for the 20-character name fields of dimensions and
// attributes ("dim" + letter + "_" + name cut at 20).
std::string fit_field(std::string_view text, std::size_t width);

// Equality of two fields after padding the shorter one with blanks.
bool equal_padded(std::string_view a, std::string_view b);

// A caller-owned output field of fixed length. Copyable view, like a span.
class TextField {
 public:
  explicit TextField(std::span<char> chars) : chars_(chars) {}
  TextField(char* chars, std::size_t length) : chars_(chars, length) {}

  std::size_t length() const { return chars_.size(); }
  // Fills the field: the first length() characters of text, then blanks.
  void assign(std::string_view text) const;
  std::string_view view() const { return {chars_.data(), chars_.size()}; }

 private:
  std::span<char> chars_;
};

// An owned field of N characters, blank at construction.
template <std::size_t N>
class PaddedText {
 public:
  PaddedText() { chars_.fill(' '); }
  // The text cut at N characters and padded with blanks.
  explicit PaddedText(std::string_view text) { field().assign(text); }

  static constexpr std::size_t size() { return N; }
  std::string_view view() const { return {chars_.data(), N}; }
  operator std::string_view() const { return view(); }
  TextField field() { return TextField(chars_.data(), N); }
  // Without trailing blanks.
  std::string_view trimmed() const { return trim_blanks(view()); }

 private:
  std::array<char, N> chars_;
};

}  // namespace tonguescan
