// tonguescan contour: the closed threshold contour around each pole of a
// gridded field, for every selected time step and level, as a contour file
// that the programs (and tonguescan run / batch) read.
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "cli/batch_report.hpp"
#include "cli/command.hpp"
#include "cli/field_options.hpp"
#include "cli/same_file.hpp"
#include "driver/errors.hpp"
#include "extraction/extract.hpp"
#include "extraction/field_error.hpp"
#include "extraction/field_reader.hpp"

namespace tonguescan::cli {

Command add_contour_command(CLI::App& parent) {
  struct Options {
    FieldOptions field;
    std::string output;
    bool progress = false, quiet = false;
  };
  auto o = std::make_shared<Options>();
  CLI::App* app = parent.add_subcommand(
      "contour",
      "The polar contour of a threshold of a netCDF field, per time step, level and hemisphere, as a "
      "contour file");
  add_field_options(*app, o->field, true, true);
  app->add_option("--output", o->output, "contour file to write (replaced)")->required();
  auto* progress = app->add_flag("--progress", o->progress, "show the progress line also when not on a terminal");
  app->add_flag("--quiet", o->quiet, "no progress line")->excludes(progress);
  return {app, [o]() -> int {
            const auto sel = parse_field_selection(o->field);
            if (!sel) return exit_usage;
            // The contour file is written aside as OUTPUT.part and renamed
            // over OUTPUT: either would replace the field being read.
            for (const std::string& own : {o->output, o->output + ".part"}) {
              if (batch::same_file(o->field.field, own)) {
                std::fprintf(stderr, "tonguescan: --output \"%s\" would replace the input field \"%s\"\n", own.c_str(),
                             o->field.field.c_str());
                return exit_usage;
              }
            }
            std::size_t runs = 0, written = 0;
            try {
              extraction::FieldReader reader(o->field.field, o->field.variable);
              const extraction::Selection s = extraction::select(reader, sel->levels, sel->times, sel->hems);
              runs = s.runs();
              const bool terminal = ::isatty(STDERR_FILENO) != 0;
              std::optional<batch::ProgressLine> line;
              if (!o->quiet && (o->progress || terminal)) line.emplace(runs, 0, terminal);
              written = extraction::write_contour_file(
                  reader, s, sel->extract, o->output,
                  [](const std::string& l) { std::fprintf(stderr, "tonguescan: %s\n", l.c_str()); },
                  [&](std::size_t done) {
                    if (line) line->update(done, done == runs);
                  });
            } catch (const extraction::FieldError& e) {
              std::fprintf(stderr, "tonguescan: %s\n", e.what());
              return exit_bad_input;
            }
            std::fprintf(stderr, "tonguescan: %zu contours of %zu selections written to %s\n", written, runs,
                         o->output.c_str());
            return exit_ok;
          }};
}

}  // namespace tonguescan::cli
