/*
 * Records a stop signal in one process-wide atomic that can be polled through flag(), while the
 * constructor and destructor swap the handlers in and out. stopped_by_signal reads the same atomic
 * to build the final error.
 */
#include "batch/stop_signals.hpp"

#include <csignal>
#include <string>

namespace tonguescan::batch {

namespace {

std::atomic<int> requested{0};
static_assert(std::atomic<int>::is_always_lock_free, "set from a signal handler");

constexpr int caught[] = {SIGINT, SIGTERM, SIGHUP};
// Shared by all objects, so their lifetimes must not overlap: a second constructor would save
// note_stop here as the handler to restore.
struct sigaction previous[3];

extern "C" void note_stop(int signal) { requested.store(signal); }

}  // namespace

StopOnSignals::StopOnSignals() {
  // Cleared before the handlers go in, so an earlier stop does not count and a new one is not
  // lost.
  requested.store(0);
  struct sigaction a {};
  a.sa_handler = note_stop;
  sigemptyset(&a.sa_mask);
  // The handler is reset by its first call: a second signal has the default
  // action and ends the process.
  a.sa_flags = SA_RESETHAND | SA_RESTART;
  for (int k = 0; k < 3; ++k) sigaction(caught[k], &a, &previous[k]);
}

StopOnSignals::~StopOnSignals() {
  for (int k = 0; k < 3; ++k) sigaction(caught[k], &previous[k], nullptr);
}

const std::atomic<int>& StopOnSignals::flag() { return requested; }

const char* signal_name(int signal) {
  switch (signal) {
    case SIGINT: return "SIGINT";
    case SIGTERM: return "SIGTERM";
    case SIGHUP: return "SIGHUP";
    default: return "a signal";
  }
}

Stopped stopped_by_signal(std::size_t done, std::size_t total) {
  const int signal = requested.load();
  return Stopped(signal, std::string("stopped by ") + signal_name(signal) + " after " + std::to_string(done) + " of " +
                             std::to_string(total) + " runs; the same command with --resume finishes it");
}

}  // namespace tonguescan::batch
