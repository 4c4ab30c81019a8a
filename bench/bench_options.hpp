#pragma once
// The options the benchmark programs take beside the benchmark library's
// own: taken out of argv before the library sees (and refuses) them.

#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace tonguescan::bench {

// Moves "NAME VALUE" pairs of the options in `values` (name -> where the
// value goes) out of argv; returns the other arguments, program name first.
inline std::vector<char*> take_options(int argc, char** argv,
                                       const std::vector<std::pair<const char*, std::string*>>& values) {
  std::vector<char*> rest;
  for (int k = 0; k < argc; ++k) {
    bool taken = false;
    for (const auto& [name, value] : values) {
      if (std::strcmp(argv[k], name) == 0 && k + 1 < argc) {
        *value = argv[++k];
        taken = true;
        break;
      }
    }
    if (!taken) rest.push_back(argv[k]);
  }
  return rest;
}

}  // namespace tonguescan::bench
