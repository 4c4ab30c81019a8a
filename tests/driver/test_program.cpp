/*
 * Runs the inside and outside programs in a scratch directory and checks what a user would see:
 * the exit status, the printed text and the files left behind. A program test writes the contour
 * records and, unless the case wants it absent, fort.10 with its four lines (contour file, output
 * file, hemisphere, level), then calls run_in with one of the two variants. Failures are rows of a
 * table that drives a single parameterised test. The two ContourInput tests go below the program
 * level and look at the arrays of a Run directly.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "driver/contour_builder.hpp"
#include "driver/errors.hpp"
#include "driver/program_runner.hpp"
#include "support/scratch_dir.hpp"

namespace tonguescan::testing {
namespace {

namespace fs = std::filesystem;

using Outcome = ProgramOutcome;

// The table below fills this struct by position, so a field added or moved here must be added or
// moved in each row too.
struct FailureCase {
  const char* name;
  bool inside;           // which program
  std::string fort10;    // empty: no fort.10
  std::string contours;  // written to contours.txt
  int status;
  std::string message;  // the last line printed
  // Compared with the existence of out.txt after the run. It is false in all rows: bad input has
  // to be noticed before the output file is opened.
  bool output_created;
};
// Failure messages and test lists name the case, not its bytes.
void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

class ProgramFailure : public ::testing::TestWithParam<FailureCase> {};

TEST_P(ProgramFailure, ReportsOneLineAndExitStatus) {
  const FailureCase& c = GetParam();
  ScratchDir dir;
  // An empty text skips the write, so the program meets a missing fort.10 and not an empty one.
  if (!c.fort10.empty()) dir.write("fort.10", c.fort10);
  dir.write("contours.txt", c.contours);
  const Outcome o = run_in(dir.path(), c.inside ? inside_variant : outside_variant);
  EXPECT_EQ(o.status, c.status);
  // The search starts at size - 2 to step over the final newline: in "a\nb\n" it finds index 1 and
  // yields "b\n". With a single line rfind returns npos, and npos + 1 wraps to 0, which takes the
  // whole output.
  const std::string last = o.out.substr(o.out.rfind('\n', o.out.size() - 2) + 1);
  EXPECT_EQ(last, c.message + "\n") << o.out;
  EXPECT_EQ(fs::exists(dir / "out.txt"), c.output_created);
  EXPECT_FALSE(fs::exists(dir / "missing.txt"));  // an absent contour file is not created
}

const std::string ok_in = lines({"contours.txt", "out.txt", "nh", "320"});
// Copies ok_in, so it must stay defined after it.
const std::string ok_out = ok_in;
const std::string rec_in = "s nh 320 2.0 10.0 60.0\n";
// The outside program's records start with four date fields where the inside ones have a single
// source name.
const std::string rec_out = "2021 01 16 00 nh 320 2.0 10.0 60.0\n";

INSTANTIATE_TEST_SUITE_P(
    Cases, ProgramFailure,
    ::testing::Values(
        FailureCase{"NoRunParameters", true, "", rec_in, exit_bad_input,
                    " tonguescan_in: cannot open run parameter file \"fort.10\": No such file or directory", false},
        FailureCase{"ThreeLines", false, lines({"contours.txt", "out.txt", "nh"}), rec_out, exit_bad_input,
                    " tonguescan_out: fort.10: level missing (the file has 3 lines, four are needed)", false},
        FailureCase{"BadLevel", true, lines({"contours.txt", "out.txt", "nh", "3x"}), rec_in, exit_bad_input,
                    " tonguescan_in: fort.10 line 4: level \"3x\" is not an integer", false},
        FailureCase{"ContourFileAbsent", true, lines({"missing.txt", "out.txt", "nh", "320"}), rec_in, exit_bad_input,
                    " tonguescan_in: cannot open contour file \"missing.txt\": No such file or directory", false},
        FailureCase{"BadNumberInContours", false, ok_out, rec_out + rec_out + "2021 01 16 00 nh 320 2.0 1O.0 60.0\n",
                    exit_bad_input,
                    " tonguescan_out: contour file \"contours.txt\" line 3: longitude \"1O.0\" is not a number", false},
        FailureCase{"InconsistentLatitudes", true, ok_in, rec_in + "s nh 320 2.0 11.0 -60.0\n", exit_bad_input,
                    " Inconsistent latitudes: must be all on NH or SH", false},
        FailureCase{"FirstLatitudeZeroIsSouthern", false, ok_out, "2021 01 16 00 nh 320 2.0 10.0 0.0\n" + rec_out,
                    exit_bad_input, " Inconsistent latitudes: must be all on NH or SH", false},
        FailureCase{"InNameLongerThan200", true, lines({std::string(201, 'c'), "out.txt", "nh", "320"}), rec_in,
                    exit_bad_input, " tonguescan_in: fort.10 line 1: file name is longer than 200 characters", false},
        FailureCase{"OutNameLongerThan80", false,
                    lines({"contours.txt", "'" + std::string(81, 'o') + "'", "nh", "320"}), rec_out, exit_bad_input,
                    " tonguescan_out: fort.10 line 2: file name is longer than 80 characters", false},
        FailureCase{
            "OutputNotOpenable", false, lines({"contours.txt", "'nodir/out.txt'", "nh", "320"}), rec_out, exit_output,
            " tonguescan_out: cannot open output file \"nodir/out.txt\" for appending: No such file or directory",
            false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Program, MorePointsThanTheArraysHoldStopBeforeOverflow) {
  ScratchDir dir;
  dir.write("fort.10", ok_out);
  std::string text;
  // Every record matches nh 320, so number max_points + 1 is the first without room. The expected
  // text spells out 33333 and 33332 and must follow any change of max_points.
  for (int k = 0; k < max_points + 1; ++k) text += "2021 01 16 00 nh 320 2.0 " + std::to_string(k % 360) + " 60.0\n";
  dir.write("contours.txt", text);
  const Outcome o = run_in(dir.path(), outside_variant);
  EXPECT_EQ(o.status, exit_bad_input);
  EXPECT_NE(o.out.find("line 33333: more than 33332 points selected"), std::string::npos) << o.out;
}

TEST(Program, EchoLines) {
  ScratchDir dir;
  dir.write("fort.10", lines({"  contours.txt", "out.txt", "nh", "320"}));
  dir.write("  contours.txt", "");
  Outcome o = run_in(dir.path(), inside_variant);
  // The inside program keeps leading blanks in the name and pads both names to 200 characters: 14
  // + 186 and 7 + 193.
  const std::string in_echo = " " + ("  contours.txt" + std::string(186, ' ')) + " -> " +
                              ("out.txt" + std::string(193, ' ')) + " nh         320\n";
  EXPECT_EQ(o.out.substr(0, o.out.find('\n') + 1), in_echo);

  // Here the comma ends the name and the rest of the line is dropped. The outside program echoes
  // the name unpadded, without the output file.
  dir.write("fort.10", lines({"contours.txt, junk", "out.txt", "nh", "-5"}));
  dir.write("contours.txt", "");
  o = run_in(dir.path(), outside_variant);
  EXPECT_EQ(o.status, exit_ok);
  EXPECT_EQ(o.out, " contours.txt nh          -5\n");
}

TEST(Program, EmptySelectionCreatesOutputAndWritesNoLine) {
  ScratchDir dir;
  dir.write("fort.10", lines({"contours.txt", "cells.txt", "nh", "320"}));
  // NH is not nh, and level 321 is not 320.
  dir.write("contours.txt", "2021 01 16 00 NH 320 2.0 10.0 60.0\n2021 01 16 00 nh 321 2.0 10.0 60.0\n");
  const Outcome o = run_in(dir.path(), outside_variant);
  EXPECT_EQ(o.status, exit_ok);
  // ASSERT, so that a missing file ends the test before read_file is asked for it.
  ASSERT_TRUE(fs::exists(dir / "cells.txt"));
  EXPECT_EQ(read_file(dir / "cells.txt"), "");
}

TEST(ContourInput, SelectionSkipsOtherRecordsAndNormalisesLongitudes) {
  ScratchDir dir;
  dir.write("fort.10", lines({"contours.txt", "out.txt", "nh", "320"}));
  dir.write("contours.txt",
            lines({"a NH 320 0 1 10", "a nh 320 0 180 10", "b nh 310 0 2 10", "a nh 320 0 359.5 10", "c sh 320 0 3 -10",
                   "a nh 320 0 360 10", "a nh 320 0 -190 10", "a nh 320 0 179.9 10"}));
  // The readers are given no path, so the working directory must be set before they run.
  WorkingDir wd(dir.path());
  auto run = make_run();
  read_run_parameters(inside_variant, *run);
  read_contour_records(inside_variant, *run);
  check_and_normalise(*run);
  ASSERT_EQ(run->n, 5);
  // Records count from 1, so the first element is only a filler. Longitudes from 180 up lose 360
  // (180 gives -180, 359.5 gives -0.5), while -190 is left as it is.
  const float expected[] = {0, -180.0f, -0.5f, 0.0f, -190.0f, 179.9f - 0.0f};
  for (int k = 1; k <= 5; ++k) EXPECT_EQ(run->records.c_lon[k], expected[k]) << k;
  EXPECT_FALSE(run->southern);
}

TEST(ContourInput, SouthernContourBecomesAbsoluteLatitudes) {
  auto run = make_run();
  load_points(*run, {{10.0f, -60.0f}, {20.0f, -61.0f}, {30.0f, 0.0f}});
  EXPECT_TRUE(run->southern);
  EXPECT_EQ(run->contour.s_lat[2], 61.0f);
  EXPECT_EQ(run->contour.s_lat[3], 0.0f);
  // Three points plus the closing copy of the first.
  EXPECT_EQ(run->m, 4);
  // closed and tripled
  EXPECT_EQ(run->contour.s_lon[4], 10.0f);
  // The copies are shifted by m = 4: entry 4 + 2 repeats point 2, and entry 8 + 3 repeats point 3.
  EXPECT_EQ(run->contour.s_lon[4 + 2], 20.0f);
  EXPECT_EQ(run->contour.x[8 + 3], run->contour.x[3]);
  EXPECT_EQ(run->contour.dist[1], 0.0f);
}

}  // namespace
}  // namespace tonguescan::testing
