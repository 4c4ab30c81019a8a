#pragma once
// How the driver stops a run: one line for the user and the exit status.
// Thrown anywhere in the flow, caught once at its top.

#include <stdexcept>
#include <string>

namespace tonguescan {

// Exit statuses of the programs (also listed in the README).
inline constexpr int exit_ok = 0;
inline constexpr int exit_bad_input = 1;  // run parameters, contour file, capacity, mixed latitudes
inline constexpr int exit_output = 2;     // output file or data file could not be written

class RunStop : public std::runtime_error {
 public:
  RunStop(int status, const std::string& line) : std::runtime_error(line), status_(status) {}
  int status() const { return status_; }

 private:
  int status_;
};

}  // namespace tonguescan
