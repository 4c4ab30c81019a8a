#pragma once
// GeographicLib's command-line tools on the sphere of the measures, as a
// witness that is not our code: each call feeds lines to one tool and reads
// back the numbers of each output line.
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "support/scratch_dir.hpp"

namespace tonguescan::testing {

inline bool have_tool(const std::string& tool) { return run_command("command -v " + tool + " >/dev/null 2>&1") == 0; }

// Skips the test when GeographicLib's tools are not installed.
#define SKIP_WITHOUT_TOOLS()                                                                                 \
  do {                                                                                                       \
    if (!::tonguescan::testing::have_tool("Planimeter") || !::tonguescan::testing::have_tool("GeodSolve")) { \
      GTEST_SKIP() << "GeographicLib tools (geographiclib-tools) not installed";                             \
    }                                                                                                        \
  } while (0)

// Full double precision, so that the tool reads the very value we measured.
inline std::string exact(double v) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "%.17g", v);
  return buf;
}

// `args` follow the tool name, e.g. "Planimeter -e 6370000 0 -p 9".
inline std::vector<std::vector<double>> run_tool(const std::string& command, const std::vector<std::string>& lines) {
  ScratchDir dir;
  std::string input;
  for (const std::string& l : lines) input += l + "\n";
  const auto in = dir.write("in.txt", input);
  std::string out;
  const int rc = run_command(command + " < '" + in.string() + "'", &out);
  EXPECT_EQ(rc, 0) << command;
  std::vector<std::vector<double>> rows;
  std::istringstream text(out);
  std::string line;
  while (std::getline(text, line)) {
    std::istringstream fields(line);
    std::vector<double> row;
    double v;
    while (fields >> v) row.push_back(v);
    rows.push_back(row);
  }
  return rows;
}

inline const char* planimeter = "Planimeter -e 6370000 0 -p 9";
inline const char* geod_inverse = "GeodSolve -i -e 6370000 0 -p 9";
inline const char* geod_direct = "GeodSolve -e 6370000 0 -p 9";

}  // namespace tonguescan::testing
