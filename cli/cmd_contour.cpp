// tonguescan contour: the closed threshold contour around each pole of a
// gridded field, for every selected time step and level, as contour files
// (one per time step) that the programs (and tonguescan run / batch) read,
// and optionally the batch manifest over them.
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "batch/batch_report.hpp"
#include "batch/same_file.hpp"
#include "batch/stop_signals.hpp"
#include "batch/test_kill.hpp"
#include "cli/command.hpp"
#include "cli/field_options.hpp"
#include "climatology/step_contours.hpp"
#include "driver/errors.hpp"
#include "extraction/extract.hpp"
#include "extraction/field_error.hpp"
#include "extraction/field_reader.hpp"

namespace tonguescan::cli {

// Registers the `contour` subcommand and returns it paired with the action that carries it out.
// Registration only ties command-line options to a shared options struct; no file is touched until
// the action runs. The action then parses the selection, refuses outputs that would overwrite the
// input, opens the field, and hands the selected steps to the contour writer. The writer calls
// back with a running count, and that callback drives the progress line and turns a pending stop
// signal into an exception. A summary on standard error follows only when the writer returns
// normally.
Command add_contour_command(CLI::App& parent) {
  struct Options {
    FieldOptions field;
    std::string output, manifest, manifest_outputs;
    bool progress = false, quiet = false, verbose = false;
  };
  // Shared ownership matters here: the options below keep references to these members, and the
  // returned lambda copies the pointer, so the storage outlives this function.
  auto o = std::make_shared<Options>();
  CLI::App* app = parent.add_subcommand(
      "contour",
      "The polar contour of a threshold of a netCDF field, per time step, level and hemisphere, as contour "
      "files (one per time step)");
  add_field_options(*app, o->field, true, true);
  app->add_option("--output", o->output,
                  "contour file to write (replaced); with more than one time step it must hold {time}, replaced by "
                  "each step's YYYYMMDDHH")
      ->required();
  app->add_option("--manifest", o->manifest,
                  "also write the batch manifest of the contour files, with the output names of climatology "
                  "--format legacy (replaced)")
      ->type_name("FILE");
  app->add_option("--manifest-outputs", o->manifest_outputs,
                  "directory of the outputs the manifest names, as climatology --output DIR (default: the working "
                  "directory)")
      ->type_name("DIR");
  auto* progress = app->add_flag("--progress", o->progress, "show the progress line also when not on a terminal");
  auto* quiet = app->add_flag("--quiet", o->quiet, "only errors on standard error")->excludes(progress);
  app->add_flag("--verbose", o->verbose, "list each time step, level and hemisphere without a closed contour")
      ->excludes(quiet);
  return {app, [o]() -> int {
            const FieldSelection sel = parse_field_selection(o->field);
            // The contour file is written aside as OUTPUT.part and renamed
            // over OUTPUT: either would replace the field being read, as
            // would the manifest.
            for (const std::string& own : {o->output, o->output + ".part", o->manifest}) {
              if (batch::same_file(o->field.field, own))
                throw UsageError("--output \"" + own + "\" would replace the input field \"" + o->field.field + "\"");
            }
            // Declared outside the inner block because the summary needs both after the reader,
            // progress line and selection have been destroyed.
            std::size_t runs = 0;
            climatology::StepFiles files;
            // Ctrl-C or Slurm's SIGTERM: the contour file being written
            // goes (its OUTPUT.part with it), files already complete stay.
            batch::StopOnSignals stop_on_signals;
            const std::optional<batch::TestKillPoint> kill = batch::TestKillPoint::from_environment();
            {
              extraction::FieldReader reader(o->field.field, o->field.variable);
              const extraction::Selection s = extraction::select(reader, sel.levels, sel.times, sel.hems);
              runs = s.runs();
              const bool terminal = ::isatty(STDERR_FILENO) != 0;
              // Stays empty when nothing is to be shown, which the callback tests. With standard
              // error redirected and no --progress, for example, no line is created; --progress
              // creates one anyway.
              std::optional<batch::ProgressLine> line;
              if (!o->quiet && (o->progress || terminal)) line.emplace(runs, 0, terminal);
              files = climatology::write_step_contour_files(
                  reader, s, sel.extract, o->output, o->manifest, o->manifest_outputs, [&](std::size_t done) {
                    if (line) line->update(done, done == runs);
                    // `done` counts from 1 while the kill point takes a zero-based index, so index
                    // 0 matches at done == 1. The request comes before the flag is read below, so
                    // the same call can already see it.
                    if (kill && kill->is("signal", done - 1)) batch::TestKillPoint::ask_to_stop();
                    // Zero means no signal has arrived. Throwing is what ends the writer early,
                    // and it also skips the summary.
                    if (const int signal = batch::StopOnSignals::flag().load())
                      throw Stopped(signal, std::string("stopped by ") + batch::signal_name(signal) + "; " + o->output +
                                                " is not written (run the "
                                                "command again)");
                  });
            }
            if (o->quiet) return exit_ok;
            if (o->verbose)
              for (const std::string& l : files.without_contour) std::fprintf(stderr, "tonguescan: %s\n", l.c_str());
            // `front()` is reached only with exactly one file; an empty list gives "0 files" and
            // three give "3 files".
            const std::string where =
                files.files.size() == 1 ? files.files.front() : std::to_string(files.files.size()) + " files";
            std::fprintf(stderr, "tonguescan: %zu contours of %zu selections written to %s, %zu without contour%s\n",
                         files.contours, runs, where.c_str(), files.without_contour.size(),
                         o->manifest.empty() ? "" : (", manifest " + o->manifest).c_str());
            // Selections without a closed contour are only counted in the summary; they do not
            // change the exit status.
            return exit_ok;
          }};
}

}  // namespace tonguescan::cli
