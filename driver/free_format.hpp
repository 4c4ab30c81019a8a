#pragma once
// Free-format (list-directed) reading of text input, as the contour files and
// the run parameter file are written:
// - values are separated by blanks (or tabs), a comma, or line ends;
// - a text value is quoted ('...' or "...", a doubled quote stands for one)
//   or runs up to the next blank, comma or slash;
// - two commas with nothing between them give a null value, which leaves its
//   field unchanged; a slash ends the record and leaves the remaining fields
//   unchanged;
// - a record may continue over several lines; after its last value the rest
//   of the line is skipped, and the next record starts on a new line;
// - a record cut short by the end of the file is dropped.
// Repeat counts ("3*1.5") are not supported: such a token is read as it stands.
// Line ends may be LF or CRLF. A line (or a quoted text) longer than
// max_line_bytes is refused, so that the memory a file can claim stays bounded.

#include <array>
#include <cstdio>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

namespace tonguescan {

// Longest line the reader holds; longer ones are bad input.
inline constexpr std::size_t max_line_bytes = 64 * 1024;
// Longest piece of a token that a message shows.
inline constexpr std::size_t max_shown_bytes = 60;

// A token as a message shows it: control bytes as \t, \r or \xNN, and a long
// token cut to its first max_shown_bytes bytes with its length.
std::string printable(std::string_view token);

// A blank-padded text field of fixed width, as a record stores it.
template <std::size_t N>
struct FixedText {
  std::array<char, N> chars{};

  // Cuts or blank-pads `text` to the field width.
  void assign(std::string_view text) {
    for (std::size_t k = 0; k < N; ++k) chars[k] = k < text.size() ? text[k] : ' ';
  }
  std::string_view view() const { return {chars.data(), N}; }
  // The text without trailing blanks (and without the NULs of a never-set field).
  std::string_view significant() const {
    std::size_t len = N;
    while (len > 0 && (chars[len - 1] == ' ' || chars[len - 1] == '\0')) --len;
    return {chars.data(), len};
  }
  bool operator==(const FixedText&) const = default;
};

// A value that cannot be read as its field type, or a malformed file.
class InputError : public std::runtime_error {
 public:
  InputError(std::string file, int line, const std::string& what)
      : std::runtime_error(what), file_(std::move(file)), line_(line) {}
  const std::string& file() const { return file_; }
  int line() const { return line_; }

 private:
  std::string file_;
  int line_;
};

// Parses an integer field: optional sign and decimal digits, within 32 bits.
std::optional<int> parse_integer(std::string_view token);
// Parses a real field into the nearest float: "1", "1.", ".5", "-0.5", "1e3",
// "1.5d-2". No infinities or NaN.
std::optional<float> parse_real(std::string_view token);

// One field of a record: where the value goes and how it is read.
struct FreeField {
  enum class Kind { text, integer, real };
  Kind kind;
  const char* name;  // for error messages ("level", "latitude", ...)
  char* text;        // Kind::text: blank-padded field of `width` characters
  std::size_t width;
  int* integer;  // Kind::integer
  float* real;   // Kind::real

  template <std::size_t N>
  static FreeField of(const char* name, FixedText<N>& f) {
    return {Kind::text, name, f.chars.data(), N, nullptr, nullptr};
  }
  static FreeField of(const char* name, int& v) { return {Kind::integer, name, nullptr, 0, &v, nullptr}; }
  static FreeField of(const char* name, float& v) { return {Kind::real, name, nullptr, 0, nullptr, &v}; }
};

class FreeFormatReader {
 public:
  // Reads from an open stream; `file_name` only names it in error reports.
  FreeFormatReader(std::FILE* stream, std::string file_name);

  // One value item of a record.
  struct Item {
    enum class Kind { value, null, slash, end_of_file };
    Kind kind;
    std::string text;  // the value, quotes removed
    int line;          // line on which the value began
  };

  // Starts the next record at the beginning of the next unread line.
  void begin_record();
  // The next item of the current record.
  Item next_item();
  // Skips what is left of the current line (after a record's last value).
  void end_record();

  // Reads a whole record into `fields`. Returns false (fields partly
  // overwritten) when the file ends before the record is complete; throws
  // InputError when a value cannot be read as its field's type.
  bool read_record(std::span<const FreeField> fields);

  // Reads the next line whole, without its line end. nullopt at end of file.
  std::optional<std::string> read_line();

  // Starts a record on the next line and returns its first item from that
  // line alone: a blank line gives a null item, not the next line's value.
  Item first_item_of_line();

  // Number of the line last read from (1-based; 0 before the first).
  int line_number() const { return line_no_; }
  const std::string& file_name() const { return file_name_; }

 private:
  bool fetch_line();  // loads the next line into line_; false at end of file
  [[noreturn]] void throw_long_line() const;

  std::FILE* stream_;
  std::string file_name_;
  std::string line_;
  std::size_t pos_ = 0;
  bool have_line_ = false;         // line_ holds a line of the current record
  bool expect_separator_ = false;  // a value was read and its comma not yet seen
  int line_no_ = 0;
};

}  // namespace tonguescan
