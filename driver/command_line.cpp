/*
 * Scans the arguments for the first one it knows, prints the matching text and hands back an exit
 * status. An empty result tells the caller to go on with the run.
 */
#include "driver/command_line.hpp"

#include <string>

#include "driver/errors.hpp"

#ifndef TONGUESCAN_VERSION
#error "TONGUESCAN_VERSION must be defined by the build"
#endif

namespace tonguescan {

namespace {

std::string usage(const ProgramInfo& program) {
  const std::string name(program.name);
  return "Usage: " + name + " [--help | -h | --version]\n" + std::string(program.purpose) +
         "\n"
         "\n"
         "Run it in the directory of a case. It reads the run parameter file fort.10\n"
         "there, four lines: contour file, output file, hemisphere code, level.\n"
         "Other command-line arguments are ignored.\n"
         "\n"
         "Exit status: 0 after a run (also after a fatal condition it reports),\n"
         "1 for bad input, 2 when an output file cannot be written.\n";
}

}  // namespace

std::optional<int> answer_command_line(const ProgramInfo& program, int argc, const char* const* argv, std::FILE* out) {
  for (int i = 1; i < argc; ++i) {
    if (argv[i] == nullptr) continue;
    const std::string_view arg = argv[i];
    std::string text;
    if (arg == "--help" || arg == "-h") {
      text = usage(program);
    } else if (arg == "--version") {
      text = std::string(program.name) + " " + TONGUESCAN_VERSION + "\n";
    } else {
      // An unknown argument does not end the search, so "x --version" still prints the version.
      continue;
    }
    // A help text that did not reach its reader is a failure, not a success.
    const bool written = std::fputs(text.c_str(), out) >= 0;
    // fputs may only fill the buffer, so a full disk can first show in the flush; both must
    // succeed for exit_ok.
    return std::fflush(out) == 0 && written ? exit_ok : exit_output;
  }
  return std::nullopt;
}

}  // namespace tonguescan
