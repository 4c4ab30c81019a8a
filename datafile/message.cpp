/*
 * Writes each message with one call and flushes it, so it appears before any later diagnostic.
 */
#include "datafile/detail/message.hpp"

#include <cstdio>
#include <string>

namespace tonguescan {

void print_message(std::string_view text) {
  std::string line;
  line.reserve(text.size() + 2);
  line += ' ';
  line += text;
  line += '\n';
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fflush(stdout);
}

}  // namespace tonguescan
