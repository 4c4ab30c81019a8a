/*
 * Reads a test's kill point from the environment and raises SIGKILL or SIGTERM on request.
 */
#include "batch/test_kill.hpp"

#include <csignal>
#include <cstdio>
#include <cstdlib>

namespace tonguescan::batch {

std::optional<TestKillPoint> TestKillPoint::from_environment() {
  const char* setting = std::getenv("TONGUESCAN_TEST_KILL");
  if (setting == nullptr) return std::nullopt;
  const std::string s(setting);
  const std::size_t colon = s.find(':');
  if (colon == std::string::npos) return std::nullopt;
  // stoull throws when no number follows the colon.
  return TestKillPoint{s.substr(0, colon), static_cast<std::size_t>(std::stoull(s.substr(colon + 1)))};
}

void TestKillPoint::now() {
  std::fflush(stdout);
  std::raise(SIGKILL);
  // raise is declared to return, so abort is what keeps the [[noreturn]] promise.
  std::abort();
}

void TestKillPoint::ask_to_stop() { std::raise(SIGTERM); }

}  // namespace tonguescan::batch
