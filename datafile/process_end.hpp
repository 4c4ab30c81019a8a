#pragma once
// How the library's process-ending failure paths end.
//
// Two places end the process on a failure: a failed dependency call while
// the option word holds nc::fatal, and the grid output's fatal lines. For
// the two programs and for C and Fortran clients this stays exactly so: the
// process exits with the status. A caller that runs many runs in one process
// (the batch command) wraps each run's output step in a
// ScopedRunFailurePolicy: on that thread, and only while the object lives,
// the same paths throw RunFailure instead, so that one failed run does not
// end the whole batch. Files the library opened on that thread inside the
// scope and did not close are closed when the scope ends, so a failed run
// leaks no handle.

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace tonguescan {

// Thrown instead of ending the process; status() is the exit status the
// process would have ended with.
class RunFailure : public std::runtime_error {
 public:
  RunFailure(int status, std::string line);
  int status() const { return status_; }
  // The line that reported the failure (already printed), for summaries.
  const std::string& line() const { return line_; }

 private:
  int status_;
  std::string line_;
};

// Ends the process with `status`, or throws RunFailure(status, line) when a
// ScopedRunFailurePolicy is active on the calling thread. `line` is what the
// caller has printed about the failure.
[[noreturn]] void end_process(int status, std::string_view line = {});

// True while a ScopedRunFailurePolicy is active on the calling thread.
bool run_failure_policy_active();

class ScopedRunFailurePolicy {
 public:
  ScopedRunFailurePolicy();
  ~ScopedRunFailurePolicy();
  ScopedRunFailurePolicy(const ScopedRunFailurePolicy&) = delete;
  ScopedRunFailurePolicy& operator=(const ScopedRunFailurePolicy&) = delete;

 private:
  bool previous_;
  std::vector<int> outer_open_;
};

namespace detail {
// Called by the create and open operations on success, and by close: the
// scope keeps the identifiers still open so that it can close them.
void note_opened(int file_id);
void note_closed(int file_id);
}  // namespace detail

}  // namespace tonguescan
