#include "datafile/detail/caller_array.hpp"

#include <limits>
#include <string>

#include "datafile/detail/message.hpp"
#include "datafile/status.hpp"

namespace tonguescan {

int report_caller_array_too_small(std::string_view routine) {
  print_message("*ERROR*: caller array too small in " + std::string(routine));
  return status::caller_array_too_small;
}

std::size_t block_values(std::span<const int> counts) {
  std::size_t values = 1;
  for (int count : counts) {
    if (count <= 0) return 0;
    const auto n = static_cast<std::size_t>(count);
    // No caller array can be this large, so saturating keeps the check honest.
    if (values > std::numeric_limits<std::size_t>::max() / n) return std::numeric_limits<std::size_t>::max();
    values *= n;
  }
  return values;
}

}  // namespace tonguescan
