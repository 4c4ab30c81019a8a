#pragma once
// Whether two names reach one file, so that a command can refuse to write
// over its own input or over a file it keeps beside its output: through
// "./", other relative paths, ".." and symbolic links alike.

#include <string>

namespace tonguescan::batch {

// True when both names exist and are one file (device and inode), or, when
// either does not exist yet, when they resolve to one path (so a file about
// to be created is matched too).
bool same_file(const std::string& a, const std::string& b);

// True when `path` (existing or not) lies inside the directory `dir`.
bool inside_directory(const std::string& path, const std::string& dir);

}  // namespace tonguescan::batch
