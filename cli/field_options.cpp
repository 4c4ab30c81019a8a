/*
 * Turns the options of a gridded field into an extraction request in two stages: CLI11 fills a
 * FieldOptions while parsing, then parse_field_selection checks and converts it, throwing
 * UsageError with the option's name. Apart from that it holds the process's command line as one
 * shell-quoted string for file histories. That string is shared without a lock, so
 * set_command_line has to run before history_line is used and before other threads read it.
 */
#include "cli/field_options.hpp"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "cli/option_checks.hpp"
#include "extraction/history.hpp"

namespace tonguescan::cli {

namespace {
std::string the_command_line;
}

// The options keep references into `o`, which therefore has to outlive the parsing.
void add_field_options(CLI::App& app, FieldOptions& o, bool with_layout, bool layout_required) {
  app.add_option("--field", o.field, "netCDF file of the field (CF coordinates)")->required();
  app.add_option("--var", o.variable, "name of the field's variable")->required();
  app.add_option("--threshold", o.threshold, "value of the contour (of both hemispheres without --threshold-sh)")
      ->required()
      ->check(single_precision);
  app.add_option("--threshold-sh", o.threshold_sh,
                 "value of the southern hemisphere's contour (e.g. --threshold 2 --threshold-sh -2 for PV)")
      ->check(single_precision);
  if (with_layout) {
    auto* layout = app.add_option("--layout", o.layout,
                                  "records: A (source text with the variable and date, as tonguescan_in reads "
                                  "them) or B (year month day hour, as tonguescan_out reads them)")
                       ->check(CLI::IsMember({"A", "B", "a", "b"}));
    if (layout_required) layout->required();
  }
  app.add_option("--levels", o.levels, "levels by value, L1,L2,... (default: all)");
  app.add_option("--times", o.times,
                 "time steps from FIRST to LAST, YYYY-MM-DD[THH[:MM[:SS]]]/..., or one such date (default: all)");
  app.add_option("--hem", o.hem, "hemispheres: nh, sh or both (default)")->check(CLI::IsMember({"nh", "sh", "both"}));
  app.add_option("--spacing-km", o.spacing_km, "resample each contour to nearly uniform spacing D km along the sphere")
      ->check(positive_distance);
}

FieldSelection parse_field_selection(const FieldOptions& o) {
  FieldSelection s;
  s.extract.threshold = o.threshold;
  // Everything but A or a selects layout b, including the default "B" that stays in place for a
  // command added without --layout.
  s.extract.layout = (o.layout == "A" || o.layout == "a") ? extraction::RecordLayout::a : extraction::RecordLayout::b;
  if (o.spacing_km) {
    if (!std::isfinite(*o.spacing_km)) {
      throw UsageError("--spacing-km: not a finite number (see tonguescan --help)");
    }
    s.extract.spacing_km = *o.spacing_km;
  }
  if (!std::isfinite(o.threshold)) {
    throw UsageError("--threshold: not a finite number (see tonguescan --help)");
  }
  if (o.threshold_sh && !std::isfinite(*o.threshold_sh)) {
    throw UsageError("--threshold-sh: not a finite number (see tonguescan --help)");
  }
  s.extract.threshold_sh = o.threshold_sh;
  if (!o.levels.empty()) {
    // An absent --levels leaves s.levels without a value, which stands for all levels. A malformed
    // list also yields no value, so it has to be refused here or it would pass for "all".
    s.levels = extraction::parse_levels(o.levels);
    if (!s.levels) {
      throw UsageError("--levels: \"" + o.levels + "\" is not a list of numbers L1,L2,... (see tonguescan --help)");
    }
  }
  if (!o.times.empty()) {
    s.times = extraction::parse_time_range(o.times);
    if (!s.times) {
      throw UsageError("--times: \"" + o.times +
                       "\" is neither FIRST/LAST nor one date, each YYYY-MM-DD[THH[:MM[:SS]]] (see tonguescan --help)");
    }
  }
  // Dereferenced without a test because the check on --hem admits only nh, sh and both. A
  // FieldOptions filled in another way has to keep to these three.
  s.hems = *extraction::parse_hemispheres(o.hem);
  return s;
}

void set_command_line(int argc, char** argv) {
  std::string line;
  for (int k = 0; k < argc; ++k) {
    std::string w = argv[k];
    // An empty word counts as not plain and becomes '', since otherwise it would vanish from the
    // joined line. A word such as --levels=500,850 has only listed characters and stays as it is.
    bool plain = !w.empty() && w.find_first_not_of(
                                   "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"
                                   "-_./,:=+@%") == std::string::npos;
    if (!plain) {
      std::string q = "'";
      // Nothing can be escaped inside single quotes in the shell, so a quote in the word closes
      // the quoting, adds an escaped quote and opens it again: it's becomes 'it'\''s'.
      for (char c : w) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
      w = q + "'";
    }
    if (k > 0) line += ' ';
    line += w;
  }
  the_command_line = line;
}

const std::string& command_line() { return the_command_line; }

std::string history_line() { return extraction::history_line(the_command_line); }

}  // namespace tonguescan::cli
