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

// The header line, with its line feed.
std::string csv_header();

// The lines of the streamers of one run, in the order given; empty for a
// run without streamers.
std::string csv_rows(const RunIdentity& run, std::span<const StreamerRecord> streamers);

// Appends the header (when the file is empty) or nothing, for a file opened
// for appending. Returns false on a write error.
bool write_csv_header_if_empty(std::FILE* out);

}  // namespace tonguescan
