// tonguescan contour: the closed threshold contour around each pole of a
// gridded field, for every selected time step and level, as a contour file
// that the programs (and tonguescan run / batch) read.
#include <cstdio>
#include <memory>
#include <string>

#include "cli/command.hpp"
#include "cli/field_options.hpp"
#include "driver/errors.hpp"
#include "extraction/extract.hpp"
#include "extraction/field_error.hpp"
#include "extraction/field_reader.hpp"

namespace tonguescan::cli {

Command add_contour_command(CLI::App& parent) {
  struct Options {
    FieldOptions field;
    std::string output;
  };
  auto o = std::make_shared<Options>();
  CLI::App* app = parent.add_subcommand(
      "contour", "The polar contour of a threshold of a netCDF field, per time step, level and hemisphere, as a "
                 "contour file");
  add_field_options(*app, o->field, true, true);
  app->add_option("--output", o->output, "contour file to write (replaced)")->required();
  return {app, [o]() -> int {
            const auto sel = parse_field_selection(o->field);
            if (!sel) return exit_usage;
            std::size_t runs = 0, written = 0;
            try {
              extraction::FieldReader reader(o->field.field, o->field.variable);
              const extraction::Selection s = extraction::select(reader, sel->levels, sel->times, sel->hems);
              runs = s.runs();
              written = extraction::write_contour_file(reader, s, sel->extract, o->output, [](const std::string& l) {
                std::fprintf(stderr, "tonguescan: %s\n", l.c_str());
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
