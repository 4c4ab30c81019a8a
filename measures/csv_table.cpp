/*
 * Builds the streamer table as CSV text in memory; only the header check touches a stream. Header
 * and rows both walk measure_columns() in order, which keeps names above their values. Column
 * values become text by type, then get quoted where needed.
 */
#include "measures/csv_table.hpp"

#include "measures/columns.hpp"
#include "measures/number_text.hpp"

namespace tonguescan {

namespace {

std::string text_of(const MeasureColumn& column, const MeasureValue& value) {
  if (const auto* text = std::get_if<std::string>(&value)) return *text;
  if (const auto* integer = std::get_if<std::int64_t>(&value)) return std::to_string(*integer);
  const double real = std::get<double>(value);
  // Narrowing first matters: 0.1f widened to double would otherwise print as 0.10000000149.
  return column.decimals < 0 ? float_text(static_cast<float>(real)) : fixed_text(real, column.decimals);
}

}  // namespace

std::string csv_field(std::string_view text) {
  if (text.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(text);
  std::string quoted = "\"";
  for (char c : text) {
    // Doubles inner quotes: a"b becomes "a""b".
    if (c == '"') quoted += '"';
    quoted += c;
  }
  quoted += '"';
  return quoted;
}

std::string csv_header(std::span<const std::string> contents) {
  std::string line;
  for (const MeasureColumn& column : measure_columns()) {
    if (!line.empty()) line += ',';
    line += csv_field(column.name);
  }
  for (const std::string& name : contents) line += ',' + csv_field(name);
  line += '\n';
  return line;
}

std::string csv_rows(const RunIdentity& run, std::span<const StreamerRecord> streamers) {
  std::string text;
  for (const StreamerRecord& s : streamers) {
    // A flag, since text already holds earlier rows and a first field may be empty.
    bool first = true;
    for (const MeasureColumn& column : measure_columns()) {
      if (!first) text += ',';
      first = false;
      text += csv_field(text_of(column, column.value(run, s)));
    }
    // Unquoted; the count must match the names given to csv_header.
    for (double value : s.contents) text += ',' + double_text(value);
    text += '\n';
  }
  return text;
}

bool write_csv_header_if_empty(std::FILE* out) {
  // A stream opened for appending may report position 0 until moved to its end.
  if (std::fseek(out, 0, SEEK_END) != 0) return false;
  const long size = std::ftell(out);
  if (size < 0) return false;
  if (size > 0) return true;
  const std::string header = csv_header();
  return std::fwrite(header.data(), 1, header.size(), out) == header.size();
}

}  // namespace tonguescan
