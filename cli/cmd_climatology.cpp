// tonguescan climatology: from a field to streamers for every selected time
// step, level and hemisphere, in memory and in parallel on the batch
// machinery, into one CF file or the programs' own outputs.
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "cli/batch_report.hpp"
#include "cli/command.hpp"
#include "cli/field_options.hpp"
#include "cli/metrics_file.hpp"
#include "cli/stop_signals.hpp"
#include "climatology/climatology.hpp"
#include "climatology/streamer_table.hpp"
#include "driver/errors.hpp"
#include "extraction/field_error.hpp"

namespace tonguescan::cli {

namespace {

struct Options {
  FieldOptions field;
  std::string sense, output, format = "cf", metrics, point_test = "legacy";
  int jobs = 0;
  bool resume = false, progress = false, quiet = false;
};

int execute(const Options& o) {
  const auto sel = parse_field_selection(o.field);
  if (!sel) return exit_usage;
  climatology::Request req;
  req.field_path = o.field.field;
  req.variable = o.field.variable;
  req.extract = sel->extract;
  // The records as each program reads them: tonguescan_in layout A,
  // tonguescan_out layout B.
  req.extract.layout = o.sense == "in" ? extraction::RecordLayout::a : extraction::RecordLayout::b;
  req.variant = o.sense == "in" ? &inside_variant : &outside_variant;
  req.output = o.output;
  req.format = o.format == "legacy" ? climatology::Format::legacy : climatology::Format::cf;
  req.levels = sel->levels;
  req.times = sel->times;
  req.hems = sel->hems;
  const unsigned cores = std::thread::hardware_concurrency();
  req.jobs = o.jobs > 0 ? o.jobs : (cores == 0 ? 1 : static_cast<int>(cores));
  req.history = command_line();
  req.resume = o.resume;
  parse_point_test(o.point_test.c_str(), req.point_test);
  // The CF file always holds the streamer table; --metrics writes it as CSV
  // too, when the climatology is complete.
  std::unique_ptr<climatology::StreamerTable> table;
  std::optional<batch::MetricsFile> metrics;
  if (!o.metrics.empty()) metrics.emplace(o.metrics, false);
  if (req.format == climatology::Format::cf || metrics) {
    table = std::make_unique<climatology::StreamerTable>(req);
    req.observer = table.get();
  }

  const bool terminal = ::isatty(STDERR_FILENO) != 0;
  const bool show_progress = !o.quiet && (o.progress || terminal);
  std::unique_ptr<batch::ProgressLine> progress;
  climatology::Summary s;
  batch::StopOnSignals stop_on_signals;
  req.stop = &batch::StopOnSignals::flag();
  try {
    s = climatology::run_climatology(
        req, [](const std::string& line) { std::fprintf(stderr, "tonguescan: %s\n", line.c_str()); },
        [&](std::size_t done, std::size_t total, bool final) {
          if (!show_progress) return;
          if (!progress) progress = std::make_unique<batch::ProgressLine>(total, done == 0 ? 0 : done - 1, terminal);
          progress->update(done, final);
        });
  } catch (const extraction::FieldError& e) {
    if (table) table->finish();
    std::fflush(stdout);
    std::fprintf(stderr, "tonguescan: %s\n", e.what());
    return exit_bad_input;
  } catch (...) {
    // Kept for a resume as long as the journal is.
    if (table && !std::filesystem::exists(climatology::journal_path(req.output))) table->finish();
    throw;
  }
  // A stopped climatology keeps its table for the resume, as its journal.
  if (table && !s.stopped) {
    if (metrics) metrics->append(table->csv(false));
    table->finish();
  }
  batch::BatchTotals totals;
  totals.runs = s.stopped ? s.resumed + s.written : s.runs;
  totals.failed = s.failed;
  totals.streamers = s.streamers;
  totals.cells_marked = s.cells_marked;
  std::fflush(stdout);
  std::fprintf(stderr, "%s, %zu without contour%s\n",
               batch::summary_line(totals, s.seconds, s.stopped ? s.written : s.runs - s.resumed).c_str(),
               s.without_contour, s.resumed > 0 ? (", " + std::to_string(s.resumed) + " done before").c_str() : "");
  if (s.stopped) {
    const int signal = batch::StopOnSignals::flag().load();
    std::fprintf(stderr,
                 "tonguescan: stopped by %s after %zu of %zu runs; the same command with --resume finishes it\n",
                 batch::signal_name(signal), totals.runs, s.runs);
    return 128 + signal;
  }
  return s.worst_status;
}

}  // namespace

Command add_climatology_command(CLI::App& parent) {
  auto o = std::make_shared<Options>();
  CLI::App* app = parent.add_subcommand(
      "climatology", "Streamers of every selected time step, level and hemisphere of a netCDF field, in parallel");
  add_field_options(*app, o->field, false, false);
  add_sense_option(*app, o->sense);
  add_point_test_option(*app, o->point_test);
  app->add_option("--output", o->output, "CF netCDF-4 file (cf) or directory of the programs' outputs (legacy)")
      ->required();
  app->add_option("--format", o->format, "cf (default): one CF netCDF-4 file; legacy: the programs' own outputs")
      ->check(CLI::IsMember({"cf", "legacy"}));
  app->add_option("--metrics", o->metrics,
                  "append one CSV row per streamer of the climatology to FILE when it completes (header line when new)")
      ->type_name("FILE");
  app->add_option("--jobs", o->jobs, "worker threads (default: the number of cores)")->check(CLI::PositiveNumber);
  app->add_flag("--resume", o->resume, "finish a climatology that was interrupted, using OUTPUT.journal");
  auto* progress = app->add_flag("--progress", o->progress, "show the progress line also when not on a terminal");
  app->add_flag("--quiet", o->quiet, "no progress line")->excludes(progress);
  return {app, [o] { return execute(*o); }};
}

}  // namespace tonguescan::cli
