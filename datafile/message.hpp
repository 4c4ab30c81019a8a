#pragma once
// The library's messages: one line on standard output that begins with a
// single blank. A message built from pieces is passed already joined.

#include <string_view>

namespace tonguescan {

// Writes " " + text + "\n" to standard output and flushes it, so that the
// line comes before any diagnostic on standard error and survives an exit.
void print_message(std::string_view text);

}  // namespace tonguescan
