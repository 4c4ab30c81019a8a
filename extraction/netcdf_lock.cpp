/*
 * Hands every caller the same mutex, constructed on the first call.
 */
#include "extraction/netcdf_lock.hpp"

namespace tonguescan::extraction {

std::mutex& netcdf_mutex() {
  static std::mutex m;
  return m;
}

}  // namespace tonguescan::extraction
