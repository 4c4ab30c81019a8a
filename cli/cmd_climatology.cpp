// tonguescan climatology: from a field to streamers for every selected time
// step, level and hemisphere, in memory and in parallel on the batch
// machinery, into one CF file or the programs' own outputs.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "batch/batch_report.hpp"
#include "batch/same_file.hpp"
#include "batch/stop_signals.hpp"
#include "cli/command.hpp"
#include "cli/field_options.hpp"
#include "climatology/climatology.hpp"
#include "climatology/streamer_contents.hpp"
#include "climatology/streamer_table.hpp"
#include "driver/errors.hpp"
#include "extraction/field_error.hpp"

namespace tonguescan::cli {

namespace {

struct Options {
  FieldOptions field;
  std::string sense, output, format = "cf", metrics, grid = "program", point_test = "legacy";
  std::vector<std::string> mean_of;
  int jobs = 0;
  bool resume = false, progress = false, quiet = false, verbose = false;
};

// The files a climatology writes beside its output (the journal, for cf the
// partial file and the streamer table's rows): none of them may be the
// input, nor the --metrics table, which would be cut back, appended to or
// removed with them. Throws UsageError saying why.
void check_files_apart(const Options& o) {
  const bool cf = o.format != "legacy";
  std::string p = o.output;
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  std::vector<std::pair<std::string, const char*>> own{{o.output, "--output"},
                                                       {climatology::journal_path(o.output), "journal"}};
  if (cf) {
    own.emplace_back(p + ".part", "partial file");
    own.emplace_back(p + ".streamers", "streamer table's rows");
  }
  const auto refuse = [](const char* what, const std::string& a, const char* whose, const std::string& b) {
    throw UsageError(std::string(what) + " \"" + a + "\" is the climatology's " + whose + " \"" + b +
                     "\"; name another file");
  };
  for (const auto& [path, whose] : own) {
    if (batch::same_file(o.field.field, path)) refuse("--field", o.field.field, whose, path);
    if (!o.metrics.empty() && batch::same_file(o.metrics, path)) refuse("--metrics", o.metrics, whose, path);
  }
  if (!o.metrics.empty() && batch::same_file(o.metrics, o.field.field))
    refuse("--metrics", o.metrics, "input", o.field.field);
  // The legacy directory is emptied when the climatology fails.
  if (!cf) {
    if (batch::inside_directory(o.field.field, o.output))
      refuse("--field", o.field.field, "output directory, which holds", o.output);
    if (!o.metrics.empty() && batch::inside_directory(o.metrics, o.output))
      refuse("--metrics", o.metrics, "output directory, which holds", o.output);
  }
}

int execute(const Options& o) {
  const FieldSelection sel = parse_field_selection(o.field);
  check_files_apart(o);
  climatology::Request req;
  req.field_path = o.field.field;
  req.variable = o.field.variable;
  req.extract = sel.extract;
  // The records as each program reads them: tonguescan_in layout A,
  // tonguescan_out layout B.
  req.extract.layout = o.sense == "in" ? extraction::RecordLayout::a : extraction::RecordLayout::b;
  req.variant = o.sense == "in" ? &inside_variant : &outside_variant;
  req.output = o.output;
  req.format = o.format == "legacy" ? climatology::Format::legacy : climatology::Format::cf;
  req.grid = o.grid == "field" ? climatology::GridChoice::field : climatology::GridChoice::program;
  if (req.grid == climatology::GridChoice::field && req.format == climatology::Format::legacy)
    throw UsageError("--grid field: the legacy outputs are the programs' own, on their grid");
  for (const std::string& v : o.mean_of) {
    if (v.empty()) throw UsageError("--mean-of: an empty variable name");
    if (std::find(req.mean_of.begin(), req.mean_of.end(), v) == req.mean_of.end()) req.mean_of.push_back(v);
  }
  req.levels = sel.levels;
  req.times = sel.times;
  req.hems = sel.hems;
  req.jobs = batch::workers_to_use(o.jobs);
  req.history = history_line();
  req.resume = o.resume;
  parse_point_test(o.point_test.c_str(), req.point_test);
  // Quiet: errors only; by default the steps without a contour are counted
  // in the summary, and listed with --verbose.
  req.note_without_contour = o.verbose;
  req.note_errors_only = o.quiet;
  // The CF file always holds the streamer table; --metrics writes it as CSV
  // too, when the climatology is complete: the whole table, replacing the
  // file, so that a run again never repeats a row.
  std::unique_ptr<climatology::StreamerTable> table;
  const bool metrics = !o.metrics.empty();
  if (req.format == climatology::Format::cf || metrics) {
    table = std::make_unique<climatology::StreamerTable>(req);
    req.observer = table.get();
  }

  const bool terminal = ::isatty(STDERR_FILENO) != 0;
  const bool show_progress = !o.quiet && (o.progress || terminal);
  std::unique_ptr<batch::ProgressLine> progress;
  climatology::Summary s;
  req.stop_on_signals = true;
  try {
    s = climatology::run_climatology(
        req, [](const std::string& line) { std::fprintf(stderr, "tonguescan: %s\n", line.c_str()); },
        [&](std::size_t done, std::size_t total, bool final) {
          if (!show_progress) return;
          if (!progress) progress = std::make_unique<batch::ProgressLine>(total, done == 0 ? 0 : done - 1, terminal);
          progress->update(done, final);
        });
  } catch (const extraction::FieldError&) {
    if (table) table->finish();
    throw;
  } catch (...) {
    // Kept for a resume as long as the journal is.
    if (table && !std::filesystem::exists(climatology::journal_path(req.output))) table->finish();
    throw;
  }
  if (s.complete_already) {
    std::fprintf(stderr, "tonguescan: %s is complete already (no interrupted run to resume); nothing changed\n",
                 o.output.c_str());
    return exit_ok;
  }
  // A stopped climatology keeps its table for the resume, as its journal.
  if (table && !s.stopped) {
    if (metrics) table->write_csv(o.metrics);
    table->finish();
  }
  batch::BatchTotals totals;
  totals.runs = s.stopped ? s.resumed + s.written : s.runs;
  totals.failed = s.failed;
  totals.streamers = s.streamers;
  totals.cells_marked = s.cells_marked;
  std::fflush(stdout);
  if (!o.quiet || s.stopped)
    std::fprintf(stderr, "%s, %zu without contour%s\n",
                 batch::summary_line(totals, s.seconds, s.stopped ? s.written : s.runs - s.resumed).c_str(),
                 s.without_contour, s.resumed > 0 ? (", " + std::to_string(s.resumed) + " done before").c_str() : "");
  if (s.stopped) throw batch::stopped_by_signal(totals.runs, s.runs);
  if (s.retry)
    std::fprintf(stderr,
                 "tonguescan: the outputs of %zu runs could not be written; once that is mended, the same command "
                 "with --resume runs them again\n",
                 s.failed);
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
  app->add_option("--grid", o->grid,
                  "program (default): the streamer numbers on the program's grid; field: on the field's own grid")
      ->check(CLI::IsMember({"program", "field"}));
  app->add_option("--mean-of", o->mean_of,
                  "variables of the same file and grid: their area-weighted mean, minimum and maximum over the "
                  "field-grid cells of each streamer join the streamer table (VAR_mean, VAR_min, VAR_max)")
      ->delimiter(',')
      ->type_name("VAR[,VAR...]");
  app->add_option("--metrics", o->metrics,
                  "write the streamer table of the climatology as CSV to FILE when it completes (replaced)")
      ->type_name("FILE");
  add_jobs_option(*app, o->jobs);
  app->add_flag("--resume", o->resume, "finish a climatology that was interrupted, using OUTPUT.journal");
  auto* progress = app->add_flag("--progress", o->progress, "show the progress line also when not on a terminal");
  auto* quiet = app->add_flag("--quiet", o->quiet, "only errors on standard error")->excludes(progress);
  app->add_flag("--verbose", o->verbose, "list each time step, level and hemisphere without a closed contour")
      ->excludes(quiet);
  return {app, [o] { return execute(*o); }};
}

}  // namespace tonguescan::cli
