/*
 * Keeps one shared mutex and a failed-close flag that nothing here resets.
 */
#include "extraction/netcdf_lock.hpp"

#include <atomic>

namespace tonguescan::extraction {

std::mutex& netcdf_mutex() {
  // Constructed on first call, so other static initialisers can already lock it.
  static std::mutex m;
  return m;
}

namespace {
std::atomic<bool> close_failed{false};
}

void note_failed_close() { close_failed.store(true); }

bool a_close_failed() { return close_failed.load(); }

}  // namespace tonguescan::extraction
