#pragma once
// The only arguments the programs answer: --help (or -h) and --version.
// Everything else on the command line is ignored, as before: the run is
// configured by fort.10 alone.

#include <cstdio>
#include <optional>
#include <string_view>

namespace tonguescan {

// What one program says about itself.
struct ProgramInfo {
  std::string_view name;     // "tonguescan_in"
  std::string_view purpose;  // one sentence: what it finds and writes
};

// When an argument is --help, -h or --version (the first such argument
// decides), prints the usage or the version to `out` and returns the exit
// status (0; exit_output when the text could not be written). Otherwise
// returns nothing and prints nothing: the caller runs the program.
std::optional<int> answer_command_line(const ProgramInfo& program, int argc, const char* const* argv, std::FILE* out);

}  // namespace tonguescan
