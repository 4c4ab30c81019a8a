#pragma once
// The streamer table as CSV: a header line of column names, then one line
// per streamer. Fields that hold a comma, a double quote, a carriage return
// or a line feed are quoted, with inner quotes doubled (RFC 4180); lines end
// with a line feed. Numbers never depend on the locale.

#include <cstdio>
#include <span>
#include <string>
#include <string_view>

#include "measures/streamer_record.hpp"

namespace tonguescan {

// One field as it appears in a line.
std::string csv_field(std::string_view text);

// The header line, with its line feed: the table's columns, then
// `contents` (the columns of StreamerRecord::contents).
std::string csv_header(std::span<const std::string> contents = {});

// The lines of the streamers of one run, in the order given; empty for a
// run without streamers. Each line ends with the streamer's contents, as
// the shortest text that reads back as the same double (empty for NaN).
std::string csv_rows(const RunIdentity& run, std::span<const StreamerRecord> streamers);

// Appends the header (when the file is empty) or nothing, for a file opened
// for appending. Returns false on a write error.
bool write_csv_header_if_empty(std::FILE* out);

}  // namespace tonguescan
