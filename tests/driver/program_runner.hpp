#pragma once
// Runs a program in-process in a directory, as its entry point would, and
// keeps what it printed.

#include <gtest/gtest.h>

#include <filesystem>
#include <initializer_list>
#include <string>

#include "driver/contour_builder.hpp"
#include "support/scratch_dir.hpp"

namespace tonguescan::testing {

struct ProgramOutcome {
  int status;
  std::string out;
};

inline ProgramOutcome run_in(const std::filesystem::path& dir, const Variant& v) {
  WorkingDir wd(dir);
  auto run = make_run();
  ::testing::internal::CaptureStdout();
  const int status = run_program(v, *run);
  return {status, ::testing::internal::GetCapturedStdout()};
}

// The text of a file of these lines, each ended by a newline.
inline std::string lines(std::initializer_list<std::string> ls) {
  std::string s;
  for (const auto& l : ls) s += l + "\n";
  return s;
}

}  // namespace tonguescan::testing
