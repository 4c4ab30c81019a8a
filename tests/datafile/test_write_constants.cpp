// The constants-file writer (wricst).
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>

#include "datafile/options.hpp"
#include "datafile/wricst.hpp"
#include "write_support.hpp"

namespace tonguescan {
namespace {

using testing::ncdump;
using testing::ncdump_values;

// Tests the writer that turns an integer grid record, four coefficient arrays and a start date
// into a separate constants file. wricst creates, fills and closes the file in one call and
// returns no status, so results are read back with ncdump, and failures show as an exit or as text
// on the error stream. Which of the two happens depends on the netCDF error option in force when
// it is called.
constexpr std::array<int, 5> kDate{1999, 12, 31, 18, 30};

// Angles are integers in thousandths of a degree: 1500 becomes 1.5, and the 5 in the thirteenth
// entry becomes pollon = 0.005. The ninth entry, here 2, is the number of levels and must match
// the length of the coefficient arrays passed along.
std::array<int, 14> grid_record() {
  return {241, 121, 90000, -180000, -90000, 180000, 1500, 1500, 2, 1, 3, 4, 5, 90000};
}

class Constants : public testing::DataFileTest {};

TEST_F(Constants, LayoutValuesAndNoAttributes) {
  const std::string path = (dir_ / "c_cst").string();
  // All values differ, so two arrays swapped inside the writer would show up in the dump.
  const std::array<float, 2> a{1.0f, 2.0f}, b{3.0f, 4.0f}, c{5.0f, 6.0f}, d{7.0f, 8.5f};
  // The trailing blanks must not become part of the file name, which is read back without them.
  wricst(path + "    ", grid_record(), a, b, c, d, kDate);
  EXPECT_EQ(ncdump("-k", path), "classic\n");
  EXPECT_EQ(ncdump("", path), testing::constants_cdl_head("c_cst", 241, 121, 2) +
                                  " pollon = 0.005 ;\n\n"
                                  " pollat = 90 ;\n\n"
                                  " aklev = 1, 2 ;\n\n"
                                  " bklev = 3, 4 ;\n\n"
                                  " aklay = 5, 6 ;\n\n"
                                  " bklay = 7, 8.5 ;\n\n"
                                  " lonmin = -180 ;\n\n"
                                  " lonmax = 180 ;\n\n"
                                  " latmin = -90 ;\n\n"
                                  " latmax = 90 ;\n\n"
                                  " dellon = 1.5 ;\n\n"
                                  " dellat = 1.5 ;\n\n"
                                  " starty = 1999 ;\n\n"
                                  " startm = 12 ;\n\n"
                                  " startd = 31 ;\n\n"
                                  " starth = 18 ;\n\n"
                                  " starts = 30 ;\n\n"
                                  " dattyp = 1 ;\n\n"
                                  " datver = 3 ;\n\n"
                                  " cstver = 4 ;\n"
                                  "}\n");
}

// One entry of the grid record replaced by value, and the variable in which the result is
// expected.
struct LimitCase {
  int entry;  // counted from 1
  int value;
  const char* var;
  float stored;
};

// The limits are partly one-sided. latmax is held only from above, so 91000 gives 90 but -91000
// stays -91; latmin is held only from below, so 91000 stays 91. pollat is limited on both sides.
// Longitudes pass unchanged, as -181000 giving -181 shows.
TEST_F(Constants, LatitudesAreLimitedLongitudesAreNot) {
  const LimitCase cases[] = {
      {14, 95000, "pollat", 90.0f},    {14, -95000, "pollat", -90.0f}, {14, 0, "pollat", 0.0f},
      {14, 45500, "pollat", 45.5f},    {3, 91000, "latmax", 90.0f},    {5, -91000, "latmin", -90.0f},
      {4, -181000, "lonmin", -181.0f}, {6, 181000, "lonmax", 181.0f},  {7, 1500, "dellon", 1.5f},
      {3, -91000, "latmax", -91.0f},   {5, 91000, "latmin", 91.0f},    {13, -1, "pollon", -0.001f},
      {8, 1, "dellat", 0.001f},
  };
  const std::array<float, 1> zero{0.0f};
  for (const auto& c : cases) {
    auto record = grid_record();
    // One level, to match the one-element arrays. With the default of 2 the coefficient writes
    // would fail.
    record[8] = 1;
    record[static_cast<std::size_t>(c.entry - 1)] = c.value;
    const std::string path = (dir_ / "c").string();
    // The same path is used for every case, which relies on wricst replacing an existing file.
    wricst(path, record, zero, zero, zero, zero, kDate);
    const auto stored = ncdump_values(path, c.var);
    ASSERT_EQ(stored.size(), 1u) << c.var;
    // Compared as a float, because the dump is rounded decimal text.
    EXPECT_EQ(testing::dumped_float(stored[0]), c.stored) << c.var << " " << c.value;
  }
}

TEST_F(Constants, TheWholeNameIsUsedAndAnOldFileIsReplaced) {
  // A name longer than 80 characters is not cut.
  const std::string dir = (dir_ / std::string(90, 'd')).string();
  std::filesystem::create_directory(dir);
  const std::string path = dir + "/data_cst";
  // The old file is plain text and not netCDF, so it can only be replaced, not opened and updated.
  dir_.write(std::string(90, 'd') + "/data_cst", "old content");
  const std::array<float, 1> zero{0.0f};
  auto record = grid_record();
  record[8] = 1;
  wricst(path, record, zero, zero, zero, zero, kDate);
  EXPECT_EQ(ncdump_values(path, "aklev"), std::vector<std::string>{"0"});
  // A cut name would have left a file at the first 80 characters of the path.
  EXPECT_FALSE(std::filesystem::exists(path.substr(0, 80)));
}

TEST_F(Constants, AFailedCreateUnderTheStartOptionEndsTheProcessWithStatusTwo) {
  const std::array<float, 1> zero{0.0f};
  const std::string path = (dir_ / "missing/c_cst").string();
  // No option is set in this test, so the one in force at the start applies. The directory does
  // not exist, so the create itself fails.
  EXPECT_EXIT(wricst(path, grid_record(), zero, zero, zero, zero, kDate), ::testing::ExitedWithCode(2),
              "nc_create.*No such file or directory");
}

TEST_F(Constants, WithTheOptionAtTwoAFailedCreateIsReportedOnceAndNothingElseIsTried) {
  nc::set_options(nc::verbose);
  const std::array<float, 1> zero{0.0f};
  ::testing::internal::CaptureStderr();
  wricst((dir_ / "missing/c_cst").string(), grid_record(), zero, zero, zero, zero, kDate);
  const std::string err = ::testing::internal::GetCapturedStderr();
  // Exactly one line of error text: after the failed create no further netCDF call may be made
  // with the invalid handle, as each would add its own line.
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
  EXPECT_EQ(nc::get_options(), nc::verbose);
}

TEST_F(Constants, ShortCoefficientArraysAreNotWritten) {
  nc::set_options(nc::verbose);
  const std::array<float, 1> one{4.0f};
  const std::array<float, 2> two{1.0f, 2.0f};
  const std::string path = (dir_ / "c").string();
  ::testing::internal::CaptureStderr();
  // The first array has one value for two levels. It is rejected as a whole, so the writer neither
  // reads past its end nor stores half of it.
  wricst(path, grid_record(), one, two, two, two, kDate);  // nz = 2
  EXPECT_NE(::testing::internal::GetCapturedStderr().find("nc_put_vara"), std::string::npos);
  // ncdump prints "_" for a fill value, so both levels of aklev were left unwritten. The arrays
  // after it are stored normally.
  EXPECT_EQ(ncdump_values(path, "aklev"), (std::vector<std::string>{"_", "_"}));
  EXPECT_EQ(ncdump_values(path, "bklev"), (std::vector<std::string>{"1", "2"}));
}

}  // namespace
}  // namespace tonguescan
