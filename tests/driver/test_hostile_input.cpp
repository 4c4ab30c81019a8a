// Input that no honest run file holds: names that would reach another file
// than the one written, outputs over inputs, coordinates off the sphere,
// lines without end. Each is bad input: one line naming file and line,
// exit status 1, and nothing written.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>

#include "driver/contour_builder.hpp"
#include "driver/errors.hpp"
#include "driver/program_runner.hpp"
#include "support/scratch_dir.hpp"

namespace tonguescan::testing {
namespace {

namespace fs = std::filesystem;

using Outcome = ProgramOutcome;

const std::string rec_in = "s nh 320 2.0 10.0 60.0\n";
const std::string rec_out = "2021 01 16 00 nh 320 2.0 10.0 60.0\n";

struct HostileCase {
  const char* name;
  bool inside;
  std::string fort10;
  std::string contours;  // written to contours.txt
  std::string message;   // the whole output: the one line of the report
  std::function<void(const ScratchDir&)> prepare = nullptr;
};
// Failure messages and test lists name the case, not its bytes.
void PrintTo(const HostileCase& c, std::ostream* os) { *os << c.name; }

class HostileInput : public ::testing::TestWithParam<HostileCase> {};

TEST_P(HostileInput, IsBadInputAndWritesNothing) {
  const HostileCase& c = GetParam();
  ScratchDir dir;
  dir.write("fort.10", c.fort10);
  dir.write("contours.txt", c.contours);
  if (c.prepare) c.prepare(dir);
  std::vector<std::pair<fs::path, std::string>> before;
  for (const auto& e : fs::directory_iterator(dir.path())) {
    if (e.is_regular_file()) before.emplace_back(e.path(), read_file(e.path()));
  }
  const Outcome o = run_in(dir.path(), c.inside ? inside_variant : outside_variant);
  EXPECT_EQ(o.status, exit_bad_input) << o.out;
  // The report is the last line; only the echo line may come before it.
  const std::size_t last = o.out.rfind('\n', o.out.size() >= 2 ? o.out.size() - 2 : 0);
  EXPECT_EQ(last == std::string::npos ? o.out : o.out.substr(last + 1), c.message + "\n");
  EXPECT_LE(std::count(o.out.begin(), o.out.end(), '\n'), 2) << o.out;
  // No file appeared, none changed.
  std::size_t after = 0;
  for (const auto& e : fs::directory_iterator(dir.path())) {
    if (e.is_regular_file()) ++after;
  }
  EXPECT_EQ(after, before.size());
  for (const auto& [path, text] : before) EXPECT_EQ(read_file(path), text) << path;
}

const std::string nul(1, '\0');

INSTANTIATE_TEST_SUITE_P(
    Cases, HostileInput,
    ::testing::Values(
        // Names: a NUL would cut the name where the system reads it.
        HostileCase{"NulInContourName", true, lines({"contours.txt" + nul + "x", "out.nc", "nh", "320"}), rec_in,
                    " tonguescan_in: fort.10 line 1: file name \"contours.txt\\x00x\" holds a control byte"},
        HostileCase{"NulInOutputName", true, lines({"contours.txt", "out.nc" + nul + "x", "nh", "320"}), rec_in,
                    " tonguescan_in: fort.10 line 2: file name \"out.nc\\x00x\" holds a control byte"},
        HostileCase{"ControlByteInQuotedName", false, lines({"contours.txt", "'cells\x1b[2J.txt'", "nh", "320"}),
                    rec_out, " tonguescan_out: fort.10 line 2: file name \"cells\\x1b[2J.txt\" holds a control byte"},
        HostileCase{"TabInWholeLineName", true, lines({"contours.txt", "out\t.nc", "nh", "320"}), rec_in,
                    " tonguescan_in: fort.10 line 2: file name \"out\\t.nc\" holds a control byte"},
        HostileCase{"EmptyOutputName", true, lines({"contours.txt", "   ", "nh", "320"}), rec_in,
                    " tonguescan_in: fort.10 line 2: file name is missing"},
        // Outputs over inputs.
        HostileCase{"InOutputIsContourFile", true, lines({"contours.txt", "contours.txt", "nh", "320"}), rec_in,
                    " tonguescan_in: fort.10 line 2: output file \"contours.txt\" is the contour file "
                    "\"contours.txt\""},
        HostileCase{"OutOutputIsContourFile", false, lines({"contours.txt", "contours.txt", "nh", "320"}), rec_out,
                    " tonguescan_out: fort.10 line 2: output file \"contours.txt\" is the contour file "
                    "\"contours.txt\""},
        HostileCase{"OutputIsContourFileByAnotherPath", false,
                    lines({"contours.txt", "'sub/../contours.txt'", "nh", "320"}), rec_out,
                    " tonguescan_out: fort.10 line 2: output file \"sub/../contours.txt\" is the contour file "
                    "\"contours.txt\"",
                    [](const ScratchDir& d) { fs::create_directory(d / "sub"); }},
        HostileCase{"OutputIsContourFileThroughALink", true, lines({"contours.txt", "link.txt", "nh", "320"}), rec_in,
                    " tonguescan_in: fort.10 line 2: output file \"link.txt\" is the contour file \"contours.txt\"",
                    [](const ScratchDir& d) { fs::create_hard_link(d / "contours.txt", d / "link.txt"); }},
        HostileCase{"OutputIsContourFileThroughASymlink", false, lines({"contours.txt", "sym.txt", "nh", "320"}),
                    rec_out,
                    " tonguescan_out: fort.10 line 2: output file \"sym.txt\" is the contour file \"contours.txt\"",
                    [](const ScratchDir& d) { fs::create_symlink("contours.txt", d / "sym.txt"); }},
        HostileCase{"ConstantsFileIsContourFile", true, lines({"contours.txt_cst", "contours.txt", "nh", "320"}),
                    rec_in,
                    " tonguescan_in: fort.10 line 2: constants file \"contours.txt_cst\" is the contour file "
                    "\"contours.txt_cst\"",
                    [](const ScratchDir& d) { d.write("contours.txt_cst", rec_in); }},
        HostileCase{"OutputIsRunParameterFile", false, lines({"contours.txt", "'./fort.10'", "nh", "320"}), rec_out,
                    " tonguescan_out: fort.10 line 2: output file \"./fort.10\" is the run parameter file"},
        // Coordinates off the sphere.
        HostileCase{"LatitudeFromARecordOneFieldShort", false, lines({"contours.txt", "cells.txt", "nh", "320"}),
                    rec_out + "2021 01 16 00 nh 320 10.0 60.0\n" + rec_out,
                    " tonguescan_out: contour file \"contours.txt\" line 3: latitude 2021 is outside [-90, 90]"},
        HostileCase{"LatitudeJustAbove90", true, lines({"contours.txt", "out.nc", "nh", "320"}),
                    rec_in + "s nh 320 2.0 10.0 90.00001\n",
                    " tonguescan_in: contour file \"contours.txt\" line 2: latitude 90.00001 is outside [-90, 90]"},
        HostileCase{"LongitudeOf5000", true, lines({"contours.txt", "out.nc", "nh", "320"}),
                    rec_in + "s nh 320 2.0 5000 60.0\n",
                    " tonguescan_in: contour file \"contours.txt\" line 2: longitude 5000 is outside [-360, 360]"},
        HostileCase{"LongitudeBelowMinus360", false, lines({"contours.txt", "cells.txt", "nh", "320"}),
                    "2021 01 16 00 nh 320 2.0 -360.5 60.0\n",
                    " tonguescan_out: contour file \"contours.txt\" line 1: longitude -360.5 is outside [-360, 360]"},
        // Lines without end.
        HostileCase{"LongContourLine", true, lines({"contours.txt", "out.nc", "nh", "320"}),
                    rec_in + std::string(70000, '1') + "\n",
                    " tonguescan_in: contour file \"contours.txt\" line 2: line longer than 65536 bytes"},
        HostileCase{"DevZeroAsContourFile", false, lines({"'/dev/zero'", "cells.txt", "nh", "320"}), "",
                    " tonguescan_out: contour file \"/dev/zero\" line 1: line longer than 65536 bytes"},
        HostileCase{"LongRunParameterLine", true, lines({"contours.txt", "out.nc", "nh", std::string(70000, ' ')}),
                    rec_in, " tonguescan_in: fort.10 line 4: line longer than 65536 bytes"},
        // A blank line is a missing value where it stands.
        HostileCase{"BlankHemisphereLine", true, lines({"contours.txt", "out.nc", "", "320"}), rec_in,
                    " tonguescan_in: fort.10 line 3: hemisphere code is missing"},
        HostileCase{"BlankLevelLine", false, lines({"contours.txt", "cells.txt", "nh", " ", "320"}), rec_out,
                    " tonguescan_out: fort.10 line 4: level is missing"},
        HostileCase{"BlankNameLine", false, lines({"", "contours.txt", "cells.txt", "nh", "320"}), rec_out,
                    " tonguescan_out: fort.10 line 1: contour file name is missing"},
        // Messages show control bytes escaped and long tokens cut.
        HostileCase{"RawBytesInLevel", true, lines({"contours.txt", "out.nc", "nh", "3\x1b]0;x\x07"}), rec_in,
                    " tonguescan_in: fort.10 line 4: level \"3\\x1b]0;x\\x07\" is not an integer"},
        HostileCase{"HugeTokenInContours", false, lines({"contours.txt", "cells.txt", "nh", "320"}),
                    "2021 01 16 00 nh 320 2.0 " + std::string(60000, '9') + "x 60\n",
                    " tonguescan_out: contour file \"contours.txt\" line 1: longitude \"" + std::string(60, '9') +
                        "... (60001 bytes)\" is not a number"}),
    [](const auto& info) { return std::string(info.param.name); });

// The data file and its constants file are written under the name the user
// gave, leading blanks included; the output handle of the run opens the same
// file, so no second, empty file appears beside it.
TEST(HostileNames, LeadingBlanksNameOneFile) {
  ScratchDir dir;
  dir.write("fort.10", lines({"contours.txt", "  out.nc", "nh", "320"}));
  dir.write("contours.txt", rec_in + "s nh 320 2.0 20.0 60.0\n");
  const Outcome o = run_in(dir.path(), inside_variant);
  ASSERT_EQ(o.status, exit_ok) << o.out;
  EXPECT_FALSE(fs::exists(dir / "out.nc"));
  EXPECT_FALSE(fs::exists(dir / "out.nc_cst"));
  ASSERT_TRUE(fs::exists(dir / "  out.nc"));
  ASSERT_TRUE(fs::exists(dir / "  out.nc_cst"));
  std::string header;
  // ncdump refuses a name that begins with a blank: it reads copies.
  fs::copy_file(dir / "  out.nc", dir / "data.nc");
  fs::copy_file(dir / "  out.nc_cst", dir / "cst.nc");
  ASSERT_EQ(run_command("ncdump -h '" + (dir / "data.nc").string() + "'", &header), 0);
  EXPECT_NE(header.find(":constants_file_name = \"  out.nc_cst\""), std::string::npos) << header;
  EXPECT_NE(header.find("float STREAMER(time,"), std::string::npos) << header;
  EXPECT_EQ(run_command("ncdump -h '" + (dir / "cst.nc").string() + "' > /dev/null"), 0);
}

// An output that is not yet there cannot be the contour file: the check
// must not refuse a fresh name that merely resembles it.
TEST(HostileNames, DistinctFreshOutputIsAccepted) {
  ScratchDir dir;
  dir.write("fort.10", lines({"contours.txt", "'contours.txt2'", "nh", "320"}));
  dir.write("contours.txt", rec_out);
  const Outcome o = run_in(dir.path(), outside_variant);
  EXPECT_EQ(o.status, exit_ok) << o.out;
  EXPECT_TRUE(fs::exists(dir / "contours.txt2"));
}

// Coordinates at the very ends of the accepted ranges are ordinary input.
TEST(HostileNames, CoordinatesAtTheLimitsAreAccepted) {
  ScratchDir dir;
  dir.write("fort.10", lines({"contours.txt", "cells.txt", "nh", "320"}));
  dir.write("contours.txt", lines({"2021 01 16 00 nh 320 2.0 360 90", "2021 01 16 00 nh 320 2.0 -360 89",
                                   "2021 01 16 00 nh 320 2.0 10 0"}));
  EXPECT_EQ(run_in(dir.path(), outside_variant).status, exit_ok);
  dir.write("contours.txt", lines({"2021 01 16 00 nh 320 2.0 10 -90", "2021 01 16 00 nh 320 2.0 10 -89"}));
  EXPECT_EQ(run_in(dir.path(), outside_variant).status, exit_ok);
}

}  // namespace
}  // namespace tonguescan::testing
