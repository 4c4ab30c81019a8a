#pragma once
// One subcommand of tonguescan: its CLI11 options and what runs it. Each
// subcommand lives in a file of its own and is added in main.cpp.

#include <CLI/CLI.hpp>

#include <functional>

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

// Worker threads a command takes at most: far beyond the cores of any node.
inline constexpr int max_jobs = 4096;
// --jobs N (1 .. max_jobs; absent: the number of cores), shared likewise.
CLI::Option* add_jobs_option(CLI::App& app, int& jobs);

}  // namespace tonguescan::cli
