// tonguescan events and tonguescan frequency: streamers of a climatology
// file as events in time, and how often they occur.
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>

#include "cli/command.hpp"
#include "cli/field_options.hpp"
#include "driver/errors.hpp"
#include "events/events.hpp"
#include "events/frequency.hpp"

namespace tonguescan::cli {

namespace {

// A line on standard error that follows the work, on a terminal only (a
// batch job's log would fill with it).
std::function<void(std::size_t, std::size_t)> progress_line(const char* command, bool quiet) {
  // An empty std::function stands for "no progress wanted". Calling one throws
  // std::bad_function_call, so whoever receives it has to test it first.
  if (quiet || ::isatty(STDERR_FILENO) == 0) return {};
  // The closure remembers the last percentage shown. It starts at -1, which no percentage equals,
  // so the first call prints even at 0%. The command name is kept as a bare pointer and must
  // outlive the closure, as a string literal does.
  return [command, shown = -1](std::size_t done, std::size_t total) mutable {
    // A total of zero counts as finished, which also avoids dividing by zero. The division rounds
    // down: 199 of 200 gives 99, so 100 waits for the last step.
    const int percent = total == 0 ? 100 : static_cast<int>(100 * done / total);
    if (percent == shown) return;
    shown = percent;
    // The carriage return makes each line overwrite the one before, and the fixed width of three
    // digits leaves no stale characters. The newline comes with the last step only.
    std::fprintf(stderr, "\rtonguescan %s: %3d%%%s", command, percent, done == total ? "\n" : "");
    std::fflush(stderr);
  };
}

struct EventArgs {
  std::string input, output, table;
  int min_overlap = 1;
  bool quiet = false;
};

struct FrequencyArgs {
  std::string input, output, by;
  bool quiet = false;
};

}  // namespace

Command add_events_command(CLI::App& parent) {
  // CLI11 keeps references to these fields and fills them when it parses, after this function has
  // returned. The closure returned below shares ownership, so the Command has to live until
  // parsing is over.
  auto a = std::make_shared<EventArgs>();
  CLI::App* app = parent.add_subcommand(
      "events", "Streamers of a climatology file linked in time by overlap into events, with their table");
  app->add_option("climatology", a->input, "CF file of tonguescan climatology")->required();
  app->add_option("--output", a->output, "netCDF-4 file of the event grids and table")->required();
  app->add_option("--table", a->table, "also write the event table as CSV to FILE")->type_name("FILE");
  app->add_option("--min-overlap", a->min_overlap,
                  "cells two streamers of consecutive steps must share to be linked (default 1)")
      ->check(CLI::PositiveNumber);
  app->add_flag("--quiet", a->quiet, "no progress line");
  return {app, [a] {
            events::EventOptions o;
            o.output = a->output;
            o.table = a->table;
            o.min_overlap = a->min_overlap;
            o.history = history_line();
            o.progress = progress_line("events", a->quiet);
            const events::EventSummary s = events::write_events(a->input, o);
            // Printed with --quiet too, which silences the progress line alone.
            std::fprintf(stderr, "tonguescan: %zu events of %zu streamers\n", s.events, s.streamers);
            return exit_ok;
          }};
}

Command add_frequency_command(CLI::App& parent) {
  auto a = std::make_shared<FrequencyArgs>();
  CLI::App* app = parent.add_subcommand(
      "frequency", "How often each cell lies in a streamer, over all steps, by season, month or year");
  app->add_option("climatology", a->input, "CF file of tonguescan climatology")->required();
  app->add_option("--output", a->output, "netCDF-4 file of the frequencies")->required();
  app->add_option("--by", a->by, "groups of time steps: all, season (DJF, MAM, JJA, SON), month or year")->required();
  app->add_flag("--quiet", a->quiet, "no progress line");
  return {app, [a] {
            events::FrequencyOptions o;
            try {
              // The grouping is parsed when the command runs, not by a CLI11 check, but still
              // before write_frequency is called, so a bad word stops the command before that work
              // begins.
              o.by = events::parse_grouping(a->by);
            } catch (const events::InputError& e) {
              throw UsageError(e.what());  // a bad value of an option, as in every command
            }
            o.output = a->output;
            o.history = history_line();
            o.progress = progress_line("frequency", a->quiet);
            events::write_frequency(a->input, o);
            return exit_ok;
          }};
}

}  // namespace tonguescan::cli
