#pragma once
// Readable names for the cases of parameterised tests, so that ctest lists
// Suite.Test/03_antipodes_on_the_equator rather than Suite.Test/3 or a dump
// of the case's bytes. The index keeps names unique where two descriptions
// read alike once reduced to letters, digits and underscores.

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <string>
#include <string_view>

namespace tonguescan::test_support {

inline std::string case_name(std::size_t index, std::string_view text) {
  char number[16];
  std::snprintf(number, sizeof number, "%02zu", index);
  std::string name = number;
  bool gap = true;  // after the number: one underscore, then the words
  for (char c : text) {
    if (std::isalnum(static_cast<unsigned char>(c))) {
      if (gap) name += '_';
      name += c;
      gap = false;
    } else {
      gap = true;
    }
    if (name.size() >= 64) break;
  }
  return name;
}

// The generator of tables whose rows describe themselves in `what`.
struct NameFromWhat {
  template <typename Case>
  std::string operator()(const ::testing::TestParamInfo<Case>& info) const {
    return case_name(info.index, info.param.what);
  }
};

// ... and of those whose rows are known by their `input` text.
struct NameFromInput {
  template <typename Case>
  std::string operator()(const ::testing::TestParamInfo<Case>& info) const {
    return case_name(info.index, info.param.input);
  }
};

}  // namespace tonguescan::test_support
