#pragma once
// For the tests of --resume and merge: TONGUESCAN_TEST_KILL="<point>:<index>"
// asks the process to end itself with SIGKILL at one named point of one run
// (or output), as a crash at that moment would. Each command names its own
// points; unset, nothing is asked.

#include <cstddef>
#include <optional>
#include <string>

namespace tonguescan::batch {

struct TestKillPoint {
  std::string point;
  std::size_t index = 0;

  static std::optional<TestKillPoint> from_environment();
  bool is(const char* name, std::size_t at) const { return index == at && point == name; }
  // Standard output is flushed first, so the lines before the kill are kept
  // as a crash would keep what had been written.
  [[noreturn]] static void now();
  // The point "signal" of a batch or climatology asks it instead to stop,
  // with the SIGTERM that Slurm sends at the end of a job's time
  // (batch/stop_signals.hpp).
  static void ask_to_stop();
};

}  // namespace tonguescan::batch
