#pragma once
// Replacing a small text output whole: written to PATH.part in the same
// directory and renamed over PATH, so that readers see the old file or the
// new one, never a mix or a torn end.

#include <string>

namespace tonguescan::climatology {

// Throws std::runtime_error naming `path` when it cannot be written; the
// temporary file is removed then and `path` is left as it was.
void replace_file(const std::string& path, const std::string& text);

}  // namespace tonguescan::climatology
