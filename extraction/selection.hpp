#pragma once
// Which time steps, levels and hemispheres of a field a command works on.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "extraction/calendar.hpp"
#include "extraction/field_reader.hpp"
#include "extraction/marching_squares.hpp"

namespace tonguescan::extraction {

// Inclusive range of dates. A bound given as a date alone covers its whole
// day: FIRST starts at 00:00:00, LAST ends at 23:59:59.
struct TimeRange {
  DateTime first, last;
};

// Parses "FIRST/LAST", each "YYYY-MM-DD" optionally followed by 'T' or a
// blank and "HH[:MM[:SS]]", or one such date alone (FIRST and LAST at
// once: its whole day, or just that time when one is given). nullopt when
// malformed.
std::optional<TimeRange> parse_time_range(std::string_view text);
// Parses "L1,L2,...": numbers. nullopt when malformed or empty.
std::optional<std::vector<double>> parse_levels(std::string_view text);
// "nh", "sh" or "both".
std::optional<std::vector<Hemisphere>> parse_hemispheres(std::string_view text);

const char* hem_code(Hemisphere h);

struct Selection {
  std::vector<std::size_t> times;   // 0-based indices, in file order
  std::vector<std::size_t> levels;  // 0-based indices, in the order asked for
  std::vector<Hemisphere> hems;
  std::size_t runs() const { return times.size() * levels.size() * hems.size(); }
};

// Levels match by value within 1e-6 of their size (levels stored as floats
// read back as doubles); every asked level must exist, and a time range
// must select at least one step. Throws FieldError otherwise, and when
// levels or times are asked for from a field without that coordinate.
Selection select(const FieldReader& reader, const std::optional<std::vector<double>>& levels,
                 const std::optional<TimeRange>& times, const std::vector<Hemisphere>& hems);

}  // namespace tonguescan::extraction
