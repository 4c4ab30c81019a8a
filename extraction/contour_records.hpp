#pragma once
// Contour records as the programs read them, and the floats they read.
//
// Layout A (6 fields): source hemisphere level threshold longitude latitude
// Layout B (9 fields): year month day hour hemisphere level threshold
//                      longitude latitude
// Coordinates are printed with a fixed number of decimals; the detection of
// a contour held in memory must see exactly the floats that the programs
// read back from this text, so every point goes through printed_point, which
// prints it and reads the text back with the programs' own number parser.

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "extraction/calendar.hpp"
#include "extraction/marching_squares.hpp"

namespace tonguescan::extraction {

enum class RecordLayout { a, b };

// Decimals of the printed coordinates: 1e-4 degrees is about 11 m, far
// below any grid spacing, and what the contour files in use carry.
inline constexpr int printed_decimals = 4;

struct PrintedPoint {
  std::string lon_text, lat_text;
  float lon, lat;  // the values the programs read from the texts
  bool operator==(const PrintedPoint&) const = default;
};

// Longitude brought into [-180, 180) (after rounding: a value that prints as
// 180 is printed as -180), printed with printed_decimals decimals ("-0.0000"
// printed as "0.0000"), and both texts read back.
PrintedPoint printed_point(double lon_deg, double lat_deg);

// The points of a closed line as printed: consecutive points (the last and
// the first included) that print equal are kept once; the point with the
// least longitude (then latitude) comes first, the order is kept. Fewer
// than three points left: empty.
std::vector<PrintedPoint> printed_contour(const ClosedLine& line);

// What identifies the records of one contour.
struct RecordHeader {
  RecordLayout layout = RecordLayout::b;
  std::string source;            // layout A: at most 25 characters
  std::optional<DateTime> date;  // layout B: absent gives "0000 00 00 00"
  std::string hem_code;          // "nh" or "sh"
  int level = 0;
  float threshold = 0.0f;
};

// Level value to the integer of the records: nearest, halves away from zero.
int level_code(double level_value);
// Shortest text that reads back as exactly `threshold`.
std::string threshold_text(float threshold);
// Source text of layout A: the variable name (cut so that the whole fits in
// 25 characters) and, with a date, "_YYYYMMDD_HH".
std::string source_text(const std::string& variable, const std::optional<DateTime>& date);

// Appends one record line per point to `out`.
void append_records(std::string& out, const RecordHeader& header, const std::vector<PrintedPoint>& points);

}  // namespace tonguescan::extraction
