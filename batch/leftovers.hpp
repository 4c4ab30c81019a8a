#pragma once
// The hidden temporary data and constants files that a process killed while
// writing a data file leaves behind (their names carry its pid, which the
// journal records in its "P" lines).

#include <set>
#include <string>
#include <vector>

namespace tonguescan::batch {

// Removes, in each of `dirs`, the temporary files of the processes `pids`.
void remove_leftovers(const std::set<std::string>& dirs, const std::vector<long>& pids);

}  // namespace tonguescan::batch
