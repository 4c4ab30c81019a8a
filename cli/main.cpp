// tonguescan: one run, a whole batch of runs in parallel, the merge of a
// sharded batch, or the contours and streamers of a gridded field, over the
// same library as tonguescan_in and tonguescan_out.
#include <CLI/CLI.hpp>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <vector>

#include "cli/command.hpp"
#include "cli/field_options.hpp"
#include "cli/option_checks.hpp"
#include "datafile/cf_file.hpp"

namespace {

// The exit status, without the exit handlers of a netCDF library that a
// failed close left unable to run them (datafile/cf_file.hpp).
int ended(int status) {
  if (tonguescan::cf::a_close_failed()) {
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(status);
  }
  return status;
}

// The one place where an error becomes a line and an exit status: the typed
// errors carry theirs, anything else is an output or system failure.
int run(const tonguescan::cli::Command& c) {
  auto report = [](const char* line) {
    std::fflush(stdout);
    if (*line != '\0') std::fprintf(stderr, "tonguescan: %s\n", line);
  };
  try {
    return c.execute();
  } catch (const tonguescan::RunStop& e) {
    report(e.what());
    return e.status();
  } catch (const std::exception& e) {
    report(e.what());
    return tonguescan::exit_output;
  }
}

}  // namespace

int main(int argc, char** argv) {
  using namespace tonguescan::cli;
  CLI::App app{"Finds streamers (long tongues of one closed contour line) and marks them on a grid.", "tonguescan"};
  app.set_version_flag("--version", "tonguescan " TONGUESCAN_VERSION);
  app.require_subcommand(1);
  std::vector<Command> commands{add_run_command(app),      add_batch_command(app),       add_merge_command(app),
                                add_contour_command(app),  add_climatology_command(app), add_events_command(app),
                                add_frequency_command(app)};
  set_command_line(argc, argv);
  // A first word that is neither an option nor a subcommand: CLI11 would
  // only say that a subcommand is required.
  if (argc > 1 && argv[1][0] != '-') {
    bool known = false;
    for (const Command& c : commands) known = known || c.app->get_name() == argv[1];
    if (!known) {
      std::fprintf(stderr,
                   "tonguescan: %s is not a subcommand (run, batch, merge, contour or climatology; see "
                   "tonguescan --help)\n",
                   quoted_value(argv[1]).c_str());
      return tonguescan::exit_usage;
    }
  }
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    return app.exit(e);
  } catch (const CLI::CallForAllHelp& e) {
    return app.exit(e);
  } catch (const CLI::CallForVersion& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    std::fprintf(stderr, "tonguescan: %s (see tonguescan --help)\n", e.what());
    return tonguescan::exit_usage;
  }
  for (const Command& c : commands) {
    if (c.app->parsed()) return ended(run(c));
  }
  return tonguescan::exit_usage;
}
