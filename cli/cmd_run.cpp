// tonguescan run: one run, exactly what tonguescan_in (--sense in) or
// tonguescan_out (--sense out) does with a fort.10 holding the four values.
#include <atomic>
#include <charconv>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "batch/metrics_file.hpp"
#include "cli/command.hpp"
#include "cli/option_checks.hpp"
#include "datafile/process_end.hpp"
#include "driver/detection.hpp"
#include "driver/point_test_warning.hpp"

namespace tonguescan::cli {

CLI::Option* add_sense_option(CLI::App& app, std::string& sense) {
  return app.add_option("--sense", sense, "in: tongues inside the contour, data file; out: outside, cell list")
      ->required()
      ->check(CLI::IsMember({"in", "out"}));
}

// Not required: without the option CLI11 leaves the string as it was, so the default is whatever
// the caller put there, "legacy" in the run command.
CLI::Option* add_point_test_option(CLI::App& app, std::string& point_test) {
  return app
      .add_option("--point-test", point_test,
                  "legacy (default): point tests by the programs' float angle sums; exact: by exact winding "
                  "numbers, the same results and no slow contours")
      ->check(CLI::IsMember({"legacy", "exact"}));
}

CLI::Option* add_jobs_option(CLI::App& app, int& jobs) {
  const CLI::Validator range(
      [](std::string& text) -> std::string {
        int v = 0;
        // from_chars skips no blanks and takes no plus sign, and it stops at the first character
        // that is no digit. Comparing its end with the end of the text therefore refuses "8x",
        // where it stops at the x with v = 8. An empty text or a number too large for int comes
        // back as an error code. An empty string returned from the validator means the value is
        // accepted.
        const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
        if (ec == std::errc() && end == text.data() + text.size() && v >= 1 && v <= max_jobs) return {};
        return "expected a whole number of worker threads from 1 to " + std::to_string(max_jobs) + ", got \"" + text +
               "\"";
      },
      "1.." + std::to_string(max_jobs));
  return app.add_option("--jobs", jobs, "worker threads (default: the number of cores)")->check(range);
}

void warn_once_if_point_test_slow(const Run& run, const RunOutcome& outcome) {
  static std::atomic<bool> warned{false};
  // A failed run neither prints nor uses up the one warning. The load spares later runs the work
  // of building a line that would not be printed.
  if (outcome.status != 0 || warned.load()) return;
  const std::string line = slow_point_test_warning(run);
  // Two threads can both pass the load above while the flag is still false. The exchange hands
  // false to just one of them, and that one prints. A run with an empty line returns before the
  // exchange, so the warning stays available for a later run.
  if (line.empty() || warned.exchange(true)) return;
  std::fprintf(stderr, "tonguescan: %s\n", line.c_str());
}

Command add_run_command(CLI::App& parent) {
  struct Options {
    std::string sense, contours, output, hem;
    int level = 0;
    std::string metrics;
    std::string point_test = "legacy";
  };
  // Shared by the parser's references and the closure below, which reads the values once parsing
  // has filled them.
  auto o = std::make_shared<Options>();
  CLI::App* app = parent.add_subcommand("run", "One run, as the program of the sense does it with a fort.10");
  add_sense_option(*app, o->sense);
  add_point_test_option(*app, o->point_test);
  app->add_option("--contours", o->contours, "contour point file")->required();
  app->add_option("--output", o->output, "output file: data file (in) or cell list to append to (out)")->required();
  app->add_option("--hem", o->hem, "hemisphere code of the records to select (2 characters)")->required();
  app->add_option("--level", o->level, "level of the records to select")->required()->check(not_empty);
  app->add_option("--metrics", o->metrics,
                  "append one CSV row per streamer to FILE when the run completes (header line when new)")
      ->type_name("FILE");
  return {app, [o] {
            // Opened first: a table that cannot be written stops the run
            // before its output.
            std::optional<batch::MetricsFile> metrics;
            if (!o->metrics.empty()) metrics.emplace(o->metrics, false);
            auto run = std::make_unique<Run>();
            RunOutcome outcome;
            // Has to come before detect_run, which is given this same Run.
            parse_point_test(o->point_test.c_str(), run->point_test);
            detect_run({o->sense == "in" ? Sense::in : Sense::out, o->contours, o->output, o->hem, o->level}, *run,
                       outcome);
            warn_once_if_point_test_slow(*run, outcome);
            // The rows are built before the output is written but appended only after it
            // succeeded, so a run whose output failed adds nothing to the table.
            const std::string rows = metrics ? batch::metrics_rows(*run, outcome, o->output) : std::string();
            // In force from here to the end of the closure: it covers writing the output and
            // appending the rows, not the detection above.
            ScopedRunFailurePolicy policy;
            const int status = write_run_output(outcome);
            if (status == 0 && metrics) metrics->append(rows);
            return status;
          }};
}

}  // namespace tonguescan::cli
