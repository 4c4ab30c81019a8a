#pragma once
// Caller arrays that cannot hold what a file holds (or what a call would
// move): the routine writes nothing past their end and reports instead.

#include <cstddef>
#include <span>
#include <string_view>

namespace tonguescan {

// Prints "*ERROR*: caller array too small in <routine>" and returns
// status::caller_array_too_small.
int report_caller_array_too_small(std::string_view routine);

// Number of values a block with these counts moves. A negative count counts
// as 0: the dependency refuses such a block anyway, before moving anything.
std::size_t block_values(std::span<const int> counts);

}  // namespace tonguescan
