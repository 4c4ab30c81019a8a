#pragma once
// How a program or a command stops: one line for the user and the exit
// status. Thrown anywhere, caught once at the top (the programs' flow, the
// command's main), so that the same condition gives the same status in every
// command.

#include <stdexcept>
#include <string>

namespace tonguescan {

// Exit statuses of the programs and the command (also listed in docs/layout.md).
inline constexpr int exit_ok = 0;
inline constexpr int exit_bad_input = 1;  // run parameters, input files, capacity, another run holds the output
inline constexpr int exit_output = 2;     // an output or data file could not be written; the system failed
inline constexpr int exit_usage = 64;     // the command line: unknown options, missing or bad values
// A run stopped by a signal ends with 128 + the signal's number, as a shell
// reports a process that the signal ended.
inline constexpr int exit_stopped_base = 128;

class RunStop : public std::runtime_error {
 public:
  RunStop(int status, const std::string& line) : std::runtime_error(line), status_(status) {}
  int status() const { return status_; }

 private:
  int status_;
};

// The typed errors; anything else that reaches the top is an output or
// system failure (exit_output).
struct UsageError : RunStop {
  explicit UsageError(const std::string& line) : RunStop(exit_usage, line) {}
};
struct BadInputError : RunStop {
  explicit BadInputError(const std::string& line) : RunStop(exit_bad_input, line) {}
};
struct OutputError : RunStop {
  explicit OutputError(const std::string& line) : RunStop(exit_output, line) {}
};
struct Stopped : RunStop {
  Stopped(int signal, const std::string& line) : RunStop(exit_stopped_base + signal, line) {}
};

}  // namespace tonguescan
