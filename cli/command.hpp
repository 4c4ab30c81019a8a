#pragma once
// One subcommand of tonguescan: its CLI11 options and what runs it. Each
// subcommand lives in a file of its own and is added in main.cpp.

#include <CLI/CLI.hpp>

#include <functional>

#include "driver/detection.hpp"
#include "driver/errors.hpp"

namespace tonguescan::cli {

// What runs a subcommand returns the status of work done (0, or the worst
// status of its runs); what stops it early is thrown as one of the typed
// errors of driver/errors.hpp, which main reports and maps to a status.
struct Command {
  CLI::App* app;
  std::function<int()> execute;
};

Command add_run_command(CLI::App& parent);
Command add_batch_command(CLI::App& parent);
Command add_merge_command(CLI::App& parent);
Command add_contour_command(CLI::App& parent);
Command add_climatology_command(CLI::App& parent);
Command add_events_command(CLI::App& parent);
Command add_frequency_command(CLI::App& parent);

// --sense in|out, shared by the subcommands that take it.
CLI::Option* add_sense_option(CLI::App& app, std::string& sense);
// --point-test legacy|exact, the same in every detecting subcommand.
CLI::Option* add_point_test_option(CLI::App& app, std::string& point_test);
// Prints driver/point_test_warning.hpp's line on standard error for the
// first completed run (of any thread) that has one; never again after.
void warn_once_if_point_test_slow(const Run& run, const RunOutcome& outcome);

// Worker threads a command takes at most: far beyond the cores of any node.
inline constexpr int max_jobs = 4096;
// --jobs N (1 .. max_jobs; absent: the number of cores), shared likewise.
CLI::Option* add_jobs_option(CLI::App& app, int& jobs);

}  // namespace tonguescan::cli
