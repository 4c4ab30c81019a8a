// tonguescan: one run, a whole batch of runs in parallel, or the merge of a
// sharded batch, over the same library as tonguescan_in and tonguescan_out.
#include <CLI/CLI.hpp>

#include <cstdio>
#include <exception>
#include <vector>

#include "cli/command.hpp"

int main(int argc, char** argv) {
  using namespace tonguescan::cli;
  CLI::App app{"Finds streamers (long tongues of one closed contour line) and marks them on a grid.", "tonguescan"};
  app.set_version_flag("--version", "tonguescan " TONGUESCAN_VERSION);
  app.require_subcommand(1);
  std::vector<Command> commands{add_run_command(app), add_batch_command(app), add_merge_command(app)};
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
    return exit_usage;
  }
  for (const Command& c : commands) {
    if (c.app->parsed()) {
      try {
        return c.execute();
      } catch (const std::exception& e) {
        std::fflush(stdout);
        std::fprintf(stderr, "tonguescan: %s\n", e.what());
        return 2;
      }
    }
  }
  return exit_usage;
}
