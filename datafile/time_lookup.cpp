/*
 * Searches the stored times one by one for an exactly equal float, and goes on past values that
 * cannot be read.
 */
#include "datafile/detail/time_lookup.hpp"

#include <array>

#include "datafile/detail/message.hpp"

namespace tonguescan {

TimeLookup find_time_index(int file_id, nc::VarNum time_var, int stored_times, float time_value,
                           std::string_view read_failure_message) {
  TimeLookup result;
  for (int i = 1; i <= stored_times; ++i) {
    const std::array<int, 1> index{i};
    float stored = 0.0f;
    if (nc::get_var1_float(file_id, time_var, index, stored) != 0) {
      print_message(read_failure_message);
      continue;
    }
    result.any_read = true;
    result.last_read = stored;
    // The loop does not stop at a match, so the last duplicate wins: stored times 0, 6, 6 searched
    // for 6 give index 3.
    if (stored == time_value) result.index = i;
  }
  return result;
}

}  // namespace tonguescan
