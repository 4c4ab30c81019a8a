#pragma once
// Arrays of blank-padded text fields, for routines that return a list of
// names (opncdf, readcdf, getvars).
//
// TextFieldArray is a view over caller-owned storage: size() fields of
// field_length() characters each, one after the other. TextFieldList owns
// such storage.

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "datafile/text_field.hpp"

namespace tonguescan {

class TextFieldArray {
 public:
  // chars.size() / field_length fields; a remainder is not used. A field
  // length of 0 gives an array of no fields.
  TextFieldArray(std::span<char> chars, std::size_t field_length) : chars_(chars), field_length_(field_length) {}

  std::size_t size() const { return field_length_ == 0 ? 0 : chars_.size() / field_length_; }
  std::size_t field_length() const { return field_length_; }
  // Field i, counted from 0; i < size().
  TextField operator[](std::size_t i) const { return TextField(chars_.subspan(i * field_length_, field_length_)); }

 private:
  std::span<char> chars_;
  std::size_t field_length_;
};

// count fields of field_length characters, blank at construction.
class TextFieldList {
 public:
  TextFieldList(std::size_t count, std::size_t field_length)
      : chars_(count * field_length, ' '), field_length_(field_length) {}

  std::size_t size() const { return field_length_ == 0 ? 0 : chars_.size() / field_length_; }
  TextFieldArray fields() { return TextFieldArray(std::span<char>(chars_.data(), chars_.size()), field_length_); }
  operator TextFieldArray() { return fields(); }
  // Field i, counted from 0, whole and without trailing blanks.
  std::string_view view(std::size_t i) const {
    return std::string_view(chars_).substr(i * field_length_, field_length_);
  }
  std::string_view trimmed(std::size_t i) const { return trim_blanks(view(i)); }

 private:
  std::string chars_;
  std::size_t field_length_;
};

}  // namespace tonguescan
