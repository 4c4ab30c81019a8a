#pragma once
// How the explicit-length entry points turn their pointer arguments into the
// routines' arguments (the rules are in datafile/datafile.h).

#include <cstddef>
#include <limits>
#include <span>
#include <string_view>

#include "datafile/status.hpp"
#include "datafile/text_field.hpp"
#include "datafile/text_field_array.hpp"

namespace tonguescan::detail {

inline std::size_t text_length(const int* length) {
  return length == nullptr || *length <= 0 ? 0 : static_cast<std::size_t>(*length);
}

inline std::string_view text_in(const char* chars, const int* length) {
  if (chars == nullptr) return {};
  return {chars, text_length(length)};
}

inline TextField text_out(char* chars, const int* length) {
  if (chars == nullptr) return TextField(std::span<char>());
  return TextField(chars, text_length(length));
}

// Where an output without a caller's place goes.
template <class T>
T& out(T* p, T& scratch) {
  return p != nullptr ? *p : scratch;
}

// The caller's array, whose length the caller alone knows (the convention
// passes none): the routines test it against what they move, and this
// length passes every such test. Safe because the routines only compare an
// array's length and never touch an element they do not move.
template <class T>
inline constexpr std::size_t unknown_length = std::numeric_limits<std::ptrdiff_t>::max() / sizeof(T);

template <class T>
std::span<T> caller_array(T* p) {
  if (p == nullptr) return {};
  return std::span<T>(p, unknown_length<T>);
}

// A list of names: fields of `length` characters each, as many as the
// caller has room for.
inline TextFieldArray caller_names(char* chars, const int* length) {
  const std::size_t field = text_length(length);
  if (chars == nullptr || field == 0) return TextFieldArray(std::span<char>(), field);
  return TextFieldArray(std::span<char>(chars, unknown_length<char> / field * field), field);
}

// A fixed-size output array: the caller's, or a discarded one when null.
template <class T, std::size_t N>
std::span<T, N> fixed_out(T* p, std::span<T, N> scratch) {
  return p != nullptr ? std::span<T, N>(p, N) : scratch;
}

}  // namespace tonguescan::detail

namespace tonguescan::detail {

// Every one of the required inputs is there.
template <class... P>
bool given(const P*... p) {
  return ((p != nullptr) && ...);
}

// A call refused for a missing input: only ierr says so.
inline void refuse_call(int* ierr) {
  if (ierr != nullptr) *ierr = status::entry_point_bad_argument;
}

}  // namespace tonguescan::detail
