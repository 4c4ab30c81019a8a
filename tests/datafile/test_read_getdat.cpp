// Time-slice read by time value: getdat.
#include <gtest/gtest.h>
#include <netcdf.h>

#include <array>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "datafile/getdat.hpp"
#include "datafile/lifecycle.hpp"
#include "datafile/testing/failure_injector.hpp"
#include "read_support.hpp"

namespace tonguescan {
namespace {

using namespace testing;

// Checks how getdat turns a time value into a slice: getdef looks the variable up, the stored
// times are searched for an equal float, the level is checked, and the values go into the caller's
// array. Slices read are compared with series_slice. Failures that a file can cause are rows of a
// table, and failures of single library calls are injected. A failure in getdef closes the file;
// the others here leave it open.
class GetdatTest : public DataFileTest {};

// Level 0 asks for the whole slice of 3 x 2 x 2 = 12 values, levels 1 and 2 for 6 values each. The
// times are out of order and one is negative, so the lookup cannot rely on sorting.
TEST_F(GetdatTest, RoundTripReadsEachSliceAndEachLevelExactly) {
  const auto path = dir_ / "series.nc";
  write_series(path, {0.0f, 6.0f, -3.5f});
  int id = open_read_only(path);
  const float times[] = {0.0f, 6.0f, -3.5f};
  for (int n = 1; n <= 3; ++n) {
    std::vector<float> all(12, untouched);
    int ierr = -1;
    // Set again on every pass, because getdat does not restore the option; otherwise later passes
    // would start from the value that the check below expects.
    nc::set_options(caller_option);
    const std::string out = stdout_of([&] { getdat(id, "T", times[n - 1], 0, all, ierr); });
    EXPECT_EQ(ierr, 0);
    EXPECT_EQ(out, "");
    EXPECT_EQ(all, series_slice(n));
    EXPECT_EQ(nc::get_options(), nc::verbose) << "getdat leaves the option at 2";
    for (int k = 1; k <= 2; ++k) {
      std::vector<float> one(6, untouched);
      getdat(id, "T   ", times[n - 1], k, one, ierr);
      EXPECT_EQ(ierr, 0);
      EXPECT_EQ(one, series_slice(n, k)) << "time index " << n << " level " << k;
    }
  }
  EXPECT_TRUE(is_open(id));
  int ierr = 0;
  clscdf(id, ierr);
}

// The lookup has to go on to the last stored time and keep the latest match; stopping at the first
// would return slice 2.
TEST_F(GetdatTest, RepeatedTimeReadsTheLastEqualIndex) {
  const auto path = ncgen(dir_, "rep.nc", cdl_repeated_times());
  int id = open_read_only(path);
  std::vector<float> data(12, untouched);
  int ierr = -1;
  getdat(id, "T", 6.0f, 0, data, ierr);
  EXPECT_EQ(ierr, 0);
  EXPECT_EQ(data, series_slice(5)) << "\"time\" holds 6 at indices 2 and 5";
  clscdf(id, ierr);
}

// Times are compared as numbers, where -0 equals +0. A comparison of bit patterns would miss the
// value stored at index 2.
TEST_F(GetdatTest, PlusZeroFindsAStoredMinusZero) {
  const auto path = ncgen(dir_, "negzero.nc", cdl_series("6, -0.", 2));
  int id = open_read_only(path);
  std::vector<float> data(12, untouched);
  int ierr = -1;
  getdat(id, "T", 0.0f, 0, data, ierr);
  EXPECT_EQ(ierr, 0);
  EXPECT_EQ(data, series_slice(2));
  clscdf(id, ierr);
}

// One failure per row: what is printed, the ierr, whether the file is still
// open, on a file made from CDL.
struct FailureCase {
  std::string name;
  // Called when the case runs, so the file text is built then and not while the table is
  // registered.
  std::function<std::string()> cdl;
  std::string var;
  float time;
  // 0 reads all levels, 1 and up a single one.
  int level;
  std::size_t room;
  std::string out;
  int ierr;  // exact value
  bool open_after;
};

// Test names show the case, not its bytes.
void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

class GetdatFailure : public DataFileTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(GetdatFailure, ReportsAndLeavesTheFileAsItsTableSays) {
  const FailureCase& c = GetParam();
  expect_read_failure(
      dir_, c.cdl(), c.room, {c.out, c.ierr, c.open_after},
      [&](int id, std::span<float> data, int& ierr) { getdat(id, c.var, c.time, c.level, data, ierr); });
}

const std::function<std::string()> series3 = [] { return cdl_series("0, 6, 12", 3); };
// The time dimension has length 0, so the search has nothing to compare and ends as an unknown
// time, not as a failed read.
const std::function<std::string()> empty_series = [] { return cdl_series("", 0); };

// The match is exact: nextafter(6, 7) is about 6.0000005 and is not found, and NaN equals nothing,
// itself included. Time 7 with level 3 reports the time, ierr 2, because the level is checked
// later; a bad level alone gives ierr 3 and prints nothing. A whole slice needs 12 values and one
// level 6, so arrays of 11 and 5 are one short. The names become part of the test names and must
// be unique, without blanks.
INSTANTIATE_TEST_SUITE_P(
    Table, GetdatFailure,
    ::testing::Values(
        FailureCase{"NoStoredTimes", empty_series, "T", 0.0f, 0, 12, " Error: Unknown time in getdat\n", 2, true},
        FailureCase{"OneBitAway", series3, "T", std::nextafter(6.0f, 7.0f), 0, 12, " Error: Unknown time in getdat\n",
                    2, true},
        FailureCase{"NaNIsNeverFound", series3, "T", std::numeric_limits<float>::quiet_NaN(), 0, 12,
                    " Error: Unknown time in getdat\n", 2, true},
        FailureCase{"LevelAboveTop", series3, "T", 6.0f, 3, 12, "", 3, true},
        FailureCase{"NegativeLevel", series3, "T", 6.0f, -1, 12, "", 3, true},
        FailureCase{"UnknownTimeBeforeBadLevel", series3, "T", 7.0f, 3, 12, " Error: Unknown time in getdat\n", 2,
                    true},
        FailureCase{"UnknownVariable", series3, "Q", 0.0f, 0, 12,
                    " *ERROR*: The selected variable could not be found in the file by getcdf.\n"
                    " *ERROR* in getdef in getdat\n",
                    1, false},
        FailureCase{"IntegerVariable", [] { return std::string(cdl_foreign_types); }, "I", 0.0f, 0, 12,
                    " *ERROR*: An error occurred while attempting to read the data file in subroutine getcdf.\n"
                    " *ERROR* in getdef in getdat\n",
                    1, false},
        FailureCase{"NoTimeDimension", [] { return std::string(cdl_no_time); }, "T", 0.0f, 0, 12,
                    " *ERROR* didtim in getdat\n", 10, true},
        FailureCase{"NoTimeVariable", [] { return std::string(cdl_time_dimension_only); }, "T", 0.0f, 0, 12,
                    " *ERROR* in ncvid for time in getdat\n", 10, true},
        // No stored time can be read as a float: none may match, not even
        // by what an earlier read left behind.
        FailureCase{"UnreadableTimes", [] { return std::string(cdl_text_time); }, "T", 0.0f, 0, 12,
                    " *ERROR* in ncvgt1 in getdat\n *ERROR* in ncvgt1 in getdat\n Error: Unknown time in getdat\n", 2,
                    true},
        FailureCase{"ArrayTooSmallForAllLevels", series3, "T", 6.0f, 0, 11,
                    " *ERROR*: caller array too small in getdat\n", 11, true},
        FailureCase{"ArrayTooSmallForOneLevel", series3, "T", 6.0f, 1, 5,
                    " *ERROR*: caller array too small in getdat\n", 11, true}),
    [](const auto& info) { return info.param.name; });

// Failures of single dependency calls that no file shows, through the seam.
TEST_F(GetdatTest, FailedTimeLengthAndSliceReadAreReported) {
  const auto path = dir_ / "series.nc";
  write_series(path, {0.0f, 6.0f});
  int id = open_read_only(path);
  std::vector<float> data(12, untouched);
  int ierr = 0;
  {
    // Only the inquiry of the "time" dimension made after its look-up.
    bool looked_up = false;
    // Once set, the flag stays set, so an inq_dim call before the look-up of "time" goes through
    // and those after it fail.
    nc::ScopedFailureInjector inject([&](nc::Op op, std::string_view subject) {
      if (op == nc::Op::inq_dimid && subject == "time") looked_up = true;
      return looked_up && op == nc::Op::inq_dim ? NC_EBADDIM : 0;
    });
    EXPECT_EQ(stdout_of([&] { getdat(id, "T", 6.0f, 0, data, ierr); }), " *ERROR* in ncdinq in getdat\n");
    EXPECT_EQ(ierr, 10);
  }
  {
    // The stored times are read with get_var1, so the lookup of 6 still succeeds and only the read
    // of the slice fails.
    nc::ScopedFailureInjector inject([](nc::Op op, std::string_view) { return op == nc::Op::get_vara ? NC_EIO : 0; });
    EXPECT_EQ(stdout_of([&] { getdat(id, "T", 6.0f, 0, data, ierr); }), " *ERROR* in ncvgt in getdat\n");
    EXPECT_EQ(ierr, 10);
  }
  {
    // This block has to come last: a failure in getdef closes the file, and the blocks above need
    // the handle open.
    nc::ScopedFailureInjector inject(
        [](nc::Op op, std::string_view subject) { return op == nc::Op::inq_varid && subject == "T" ? NC_ENOTVAR : 0; });
    // getdef looks the variable up first, so this shows as its failure.
    EXPECT_NE(stdout_of([&] { getdat(id, "T", 6.0f, 0, data, ierr); }).find(" *ERROR* in getdef in getdat\n"),
              std::string::npos);
    EXPECT_EQ(ierr, 1);
  }
  EXPECT_EQ(data, std::vector<float>(12, untouched));
  EXPECT_FALSE(is_open(id)) << "getdef closed it";
}

TEST_F(GetdatTest, AFailedTimeReadNeverMatchesWhatThePreviousReadLeft) {
  // Times 0, 6, 12; the read of index 3 fails. A lookup that compared the
  // value left over from index 2 (6) would pick index 3 for a request of 6.
  const auto path = dir_ / "series.nc";
  write_series(path, {0.0f, 6.0f, 12.0f});
  int id = open_read_only(path);
  int reads = 0;
  // The && stops at other operations, so ++reads counts get_var1 calls only. Times 0 and 6 are
  // read normally and the third read, index 3, fails.
  nc::ScopedFailureInjector inject(
      [&](nc::Op op, std::string_view) { return op == nc::Op::get_var1 && ++reads == 3 ? NC_EIO : 0; });
  std::vector<float> data(12, untouched);
  int ierr = -1;
  EXPECT_EQ(stdout_of([&] { getdat(id, "T", 6.0f, 0, data, ierr); }), " *ERROR* in ncvgt1 in getdat\n");
  EXPECT_EQ(ierr, 0) << "a failed single read does not reach ierr";
  // Index 2 is still found and read, so one unreadable time does not spoil the lookup of another.
  EXPECT_EQ(data, series_slice(2));
  nc_close(id);
}

}  // namespace
}  // namespace tonguescan
