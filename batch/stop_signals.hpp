#pragma once
// A batch or climatology asked to stop (Ctrl-C, or the SIGTERM that Slurm
// sends at the end of a job's time) ends cleanly instead of dying: no new
// run is started, the runs already written are recorded in the journal,
// the hidden files of runs not yet written are removed, and the command
// says how to finish the work with --resume. A second signal ends the
// process at once (the journal still allows the resume, as after kill -9).

#include <atomic>
#include <cstddef>

#include "driver/errors.hpp"

namespace tonguescan::batch {

class StopOnSignals {
 public:
  // Catches SIGINT, SIGTERM and SIGHUP while it lives.
  StopOnSignals();
  ~StopOnSignals();
  StopOnSignals(const StopOnSignals&) = delete;
  StopOnSignals& operator=(const StopOnSignals&) = delete;

  // The number of the signal that asked to stop, 0 while none did.
  static const std::atomic<int>& flag();
};

// "SIGINT", "SIGTERM", "SIGHUP" ("a signal" for others).
const char* signal_name(int signal);

// The end of a stopped batch or climatology, `done` of `total` runs made:
// status 128 + the signal's number, and the line that says how to finish.
Stopped stopped_by_signal(std::size_t done, std::size_t total);

}  // namespace tonguescan::batch
