// The programs answer --help, -h and --version without running; every other
// argument is ignored and the run goes on as without it.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "driver/command_line.hpp"
#include "driver/errors.hpp"
#include "support/scratch_dir.hpp"

namespace tonguescan::testing {
namespace {

namespace fs = std::filesystem;

struct ArgumentCase {
  const char* name;
  const char* program;  // "tonguescan_in" or "tonguescan_out"
  const char* args;
  bool runs;               // the case is run (output written)
  const char* first_line;  // first line printed, when it does not run
};
// Failure messages and test lists name the case, not its bytes.
void PrintTo(const ArgumentCase& c, std::ostream* os) { *os << c.name; }

class CommandLine : public ::testing::TestWithParam<ArgumentCase> {};

// Runs the program in a copy of its example case and looks at what it
// printed and whether it wrote its output file.
TEST_P(CommandLine, AnswersOnlyItsOwnOptions) {
  const ArgumentCase& c = GetParam();
  const bool inside = std::string(c.program) == "tonguescan_in";
  ScratchDir dir;
  const fs::path example = fs::path(TONGUESCAN_SOURCE_DIR) / "examples" / (inside ? "k5_day6_in" : "k5_day6_out");
  for (const auto& entry : fs::directory_iterator(example))
    fs::copy(entry.path(), dir.path() / entry.path().filename());
  // The cell list is appended to: an earlier line must stay alone when the
  // program only answers.
  const fs::path cells = dir / "cells_nh320.txt";
  if (!inside) dir.write("cells_nh320.txt", "earlier line\n");

  std::string out;
  const std::string exe = std::string(TONGUESCAN_BINARY_DIR) + "/driver/" + c.program;
  const int status = run_command("cd '" + dir.path().string() + "' && '" + exe + "' " + c.args, &out);
  EXPECT_EQ(status, 0) << out;

  const bool wrote = inside ? fs::exists(dir / "streamer_nh320.nc") : read_file(cells) != "earlier line\n";
  EXPECT_EQ(wrote, c.runs);
  if (!c.runs) {
    EXPECT_EQ(out.substr(0, out.find('\n')), c.first_line);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Programs, CommandLine,
    ::testing::Values(
        ArgumentCase{"OutHelp", "tonguescan_out", "--help", false, "Usage: tonguescan_out [--help | -h | --version]"},
        ArgumentCase{"OutShortHelp", "tonguescan_out", "-h", false, "Usage: tonguescan_out [--help | -h | --version]"},
        ArgumentCase{"OutVersion", "tonguescan_out", "--version", false, "tonguescan_out 0.1.0"},
        ArgumentCase{"OutHelpAfterOtherArgument", "tonguescan_out", "run --help", false,
                     "Usage: tonguescan_out [--help | -h | --version]"},
        ArgumentCase{"OutFirstOptionDecides", "tonguescan_out", "--version --help", false, "tonguescan_out 0.1.0"},
        ArgumentCase{"OutOtherArgumentsIgnored", "tonguescan_out", "--helpme -v fort.11", true, ""},
        ArgumentCase{"OutNoArguments", "tonguescan_out", "", true, ""},
        ArgumentCase{"InHelp", "tonguescan_in", "--help", false, "Usage: tonguescan_in [--help | -h | --version]"},
        ArgumentCase{"InShortHelp", "tonguescan_in", "-h", false, "Usage: tonguescan_in [--help | -h | --version]"},
        ArgumentCase{"InVersion", "tonguescan_in", "--version", false, "tonguescan_in 0.1.0"},
        ArgumentCase{"InOtherArgumentsIgnored", "tonguescan_in", "-H --Version", true, ""}),
    [](const ::testing::TestParamInfo<ArgumentCase>& info) { return std::string(info.param.name); });

// A help text that cannot be written is not reported as success.
TEST(CommandLineAnswer, UnwritableOutputIsAFailure) {
  std::FILE* full = std::fopen("/dev/full", "w");
  if (full == nullptr) GTEST_SKIP() << "no /dev/full";
  const char* argv[] = {"tonguescan_in", "--help"};
  const auto status = answer_command_line({"tonguescan_in", "Finds."}, 2, argv, full);
  std::fclose(full);
  ASSERT_TRUE(status.has_value());
  EXPECT_EQ(*status, exit_output);
}

TEST(CommandLineAnswer, NullArgumentsAreSkipped) {
  const char* argv[] = {"tonguescan_in", nullptr, "x"};
  EXPECT_FALSE(answer_command_line({"tonguescan_in", "Finds."}, 3, argv, stdout).has_value());
}

}  // namespace
}  // namespace tonguescan::testing
