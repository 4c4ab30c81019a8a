#pragma once
// Options shared by the subcommands that start from a gridded field
// (contour, climatology): the field, the threshold and the selection.

#include <CLI/CLI.hpp>

#include <optional>
#include <string>
#include <vector>

#include "driver/errors.hpp"
#include "extraction/extract.hpp"
#include "extraction/selection.hpp"

namespace tonguescan::cli {

struct FieldOptions {
  std::string field, variable;
  double threshold = 0.0;
  std::optional<double> threshold_sh;
  std::string layout = "B";
  std::string levels, times, hem = "both";
  std::optional<double> spacing_km;
};

// --field --var --threshold [--threshold-sh] [--levels] [--times] [--hem] [--spacing-km], and
// with `with_layout` --layout (required when `layout_required`).
void add_field_options(CLI::App& app, FieldOptions& o, bool with_layout, bool layout_required);

struct FieldSelection {
  extraction::ExtractOptions extract;
  std::optional<std::vector<double>> levels;
  std::optional<extraction::TimeRange> times;
  std::vector<extraction::Hemisphere> hems;
};

// The options as the extraction takes them; throws UsageError when a number,
// --levels or --times is malformed.
FieldSelection parse_field_selection(const FieldOptions& o);

// The command line of this process, words quoted where the shell needs it,
// for the history of the files it writes (set by main).
void set_command_line(int argc, char** argv);
const std::string& command_line();
// The history line of a file written now, as NCO writes one: an ISO 8601
// time in UTC, ": ", the command line. SOURCE_DATE_EPOCH (seconds since
// 1970), when set, is the time, for reproducible files.
std::string history_line();

}  // namespace tonguescan::cli
