/*
 * Deletes the ".tmp" files directly inside the given directories whose names start with the prefix
 * that temporary_name_prefix gives for one of the listed pids.
 */
#include "batch/leftovers.hpp"

#include <filesystem>

#include "gridding/writecdf2d.hpp"

namespace tonguescan::batch {

void remove_leftovers(const std::set<std::string>& dirs, const std::vector<long>& pids) {
  if (pids.empty()) return;
  std::vector<std::string> prefixes;
  for (long pid : pids) prefixes.push_back(temporary_name_prefix(pid));
  for (const std::string& dir : dirs) {
    // A directory that cannot be opened gives an empty range through ec, so it is skipped instead
    // of throwing.
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
      const std::string name = entry.path().filename().string();
      if (name.size() < 4 || name.compare(name.size() - 4, 4, ".tmp") != 0) continue;
      for (const std::string& prefix : prefixes) {
        if (name.compare(0, prefix.size(), prefix) == 0) {
          std::filesystem::remove(entry.path(), ec);
          break;
        }
      }
    }
  }
}

}  // namespace tonguescan::batch
