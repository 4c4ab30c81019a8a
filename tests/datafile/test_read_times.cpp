// The time axis as a whole: gettimes and puttimes.
#include <gtest/gtest.h>
#include <netcdf.h>

#include <string>
#include <vector>

#include "datafile/getdat.hpp"
#include "datafile/gettimes.hpp"
#include "datafile/lifecycle.hpp"
#include "datafile/options.hpp"
#include "datafile/puttimes.hpp"
#include "read_support.hpp"

namespace tonguescan {
namespace {

using namespace testing;

// Checks reading the whole time axis with gettimes and overwriting it with puttimes. Each test
// makes a file with write_series or ncgen, opens it by a helper, calls the routine and compares
// values, status, printed text and the error option. Stored results are examined with ncdump only
// after clscdf has closed the file. The two routines differ in how they treat the option: gettimes
// restores the caller's value after a failed read, while puttimes works under whatever is set, so
// tests of failing writes must clear the fatal bit first.
class TimesTest : public DataFileTest {};

TEST_F(TimesTest, GettimesReturnsTheStoredTimesInIndexOrderAndRestoresTheOption) {
  const auto path = dir_ / "series.nc";
  // The values descend on purpose: a reader that sorted them would return -0.25 first.
  write_series(path, {12.0f, 0.0f, -0.25f});
  int id = open_read_only(path);
  // Two slots more than stored times, so a write past count would destroy a sentinel.
  std::vector<float> times(5, untouched);
  int count = -1, ierr = -1;
  nc::set_options(caller_option);
  gettimes(id, times, count, ierr);
  EXPECT_EQ(ierr, 0);
  EXPECT_EQ(count, 3);
  EXPECT_EQ(times, (std::vector<float>{12.0f, 0.0f, -0.25f, untouched, untouched}));
  EXPECT_EQ(nc::get_options(), caller_option);
  nc_close(id);
}

TEST_F(TimesTest, GettimesOfNoStoredTimeLeavesTheArrayAlone) {
  // A time axis of length zero is no error: status 0, count 0 and not one element written.
  const auto path = ncgen(dir_, "empty.nc", cdl_series("", 0));
  int id = open_read_only(path);
  std::vector<float> times(2, untouched);
  int count = -1, ierr = -1;
  gettimes(id, times, count, ierr);
  EXPECT_EQ(ierr, 0);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(times, std::vector<float>(2, untouched));
  nc_close(id);
}

struct GettimesFailure {
  const char* name;
  std::string cdl;
  int ierr;  // 0: any non-zero status
};

TEST_F(TimesTest, GettimesFailuresGiveCountOneAndTimeZero) {
  const GettimesFailure cases[] = {
      {"no time at all", cdl_no_time, 0},
      {"time dimension without variable", cdl_time_dimension_only, 0},
      {"stored times unreadable", cdl_text_time, NC_ECHAR},
  };
  for (const auto& c : cases) {
    const auto path = ncgen(dir_, "f.nc", c.cdl);
    int id = open_read_only(path);
    std::vector<float> times(3, untouched);
    // Starts at 0, so a routine that forgot to set the status would fail the check below.
    int count = -1, ierr = 0;
    nc::set_options(caller_option);
    EXPECT_EQ(stdout_of([&] { gettimes(id, times, count, ierr); }), "") << c.name;
    if (c.ierr != 0) {
      EXPECT_EQ(ierr, c.ierr) << c.name;
    }
    EXPECT_NE(ierr, 0) << c.name;
    EXPECT_EQ(count, 1) << c.name;
    EXPECT_EQ(times, (std::vector<float>{0.0f, untouched, untouched})) << c.name;
    EXPECT_EQ(nc::get_options(), caller_option) << c.name;
    EXPECT_TRUE(is_open(id)) << c.name;
    nc_close(id);
  }
}

TEST_F(TimesTest, GettimesIntoAnArrayTooSmallWritesNothing) {
  const auto path = dir_ / "series.nc";
  write_series(path, {1.0f, 2.0f, 3.0f});
  int id = open_read_only(path);
  std::vector<float> times(2, untouched);
  int count = -1, ierr = -1;
  nc::set_options(caller_option);
  EXPECT_EQ(stdout_of([&] { gettimes(id, times, count, ierr); }), " *ERROR*: caller array too small in gettimes\n");
  EXPECT_EQ(ierr, 11);
  // Unlike the read failures above, the true count is returned and times[0] is not set to 0.
  EXPECT_EQ(count, 3) << "the number a caller needs room for";
  EXPECT_EQ(times, std::vector<float>(2, untouched));
  EXPECT_EQ(nc::get_options(), caller_option);
  nc_close(id);
}

// One call on a file that holds the times 0, 1 and 2. The stored list shows the whole axis
// afterwards, including values the call did not reach.
struct PuttimesCase {
  const char* name;
  std::vector<float> values;
  std::string warning;
  std::vector<std::string> stored;  // as ncdump prints them
};

// The warning depends on the number given against the three stored: six extends, two or none does
// not cover, three is silent. All end with status 0. Writing never shortens the axis, so {10, 11}
// leaves 10, 11, 2.
TEST_F(TimesTest, PuttimesWarnsByLengthAndWritesFromIndexOne) {
  const PuttimesCase cases[] = {
      {"three more",
       {10.0f, 11.0f, 12.0f, 13.0f, 14.0f, 15.0f},
       " Warning: puttimes is extending times-array\n",
       {"10", "11", "12", "13", "14", "15"}},
      {"one fewer", {10.0f, 11.0f}, " Warning: puttimes does not cover range of times-array\n", {"10", "11", "2"}},
      {"as many", {10.0f, 11.0f, 12.5f}, "", {"10", "11", "12.5"}},
      {"none", {}, " Warning: puttimes does not cover range of times-array\n", {"0", "1", "2"}},
  };
  for (const auto& c : cases) {
    const auto path = dir_ / "times.nc";
    // The file is written anew for every case, since the previous one changed its times and
    // perhaps its length.
    write_series(path, {0.0f, 1.0f, 2.0f});
    int id = open_writable(path);
    int ierr = -1;
    nc::set_options(caller_option);
    EXPECT_EQ(stdout_of([&] { puttimes(id, c.values, static_cast<int>(c.values.size()), ierr); }), c.warning) << c.name;
    EXPECT_EQ(ierr, 0) << c.name;
    EXPECT_EQ(nc::get_options(), caller_option) << "puttimes does not touch the option";
    // Closing first puts the new values on disk, where the separate ncdump program can read them.
    clscdf(id, ierr);
    EXPECT_EQ(ncdump_values(path, "time"), c.stored) << c.name;
  }
}

TEST_F(TimesTest, PuttimesThenGettimesAndGetdatFindTheNewTimes) {
  const auto path = dir_ / "times.nc";
  write_series(path, {0.0f, 1.0f, 2.0f});
  int id = open_writable(path);
  int ierr = -1;
  // Repeated values: the readers' lookup then takes the last equal index.
  const std::vector<float> times{5.0f, 7.0f, 5.0f};
  // Equal count, so the three stored times are replaced in place and the data slices keep their
  // positions.
  puttimes(id, times, 3, ierr);
  ASSERT_EQ(ierr, 0);
  std::vector<float> back(3, untouched);
  int count = 0;
  gettimes(id, back, count, ierr);
  EXPECT_EQ(ierr, 0);
  EXPECT_EQ(count, 3);
  EXPECT_EQ(back, times);
  std::vector<float> slice(12, untouched);
  // Time 5 now stands at the first and third index. The expected slice is the third, which shows
  // that getdat looks up the rewritten times and takes the last match.
  getdat(id, "T", 5.0f, 0, slice, ierr);
  EXPECT_EQ(ierr, 0);
  EXPECT_EQ(slice, series_slice(3));
  clscdf(id, ierr);
}

TEST_F(TimesTest, PuttimesFailures) {
  {
    const auto path = ncgen(dir_, "notime.nc", cdl_no_time);
    int id = open_writable(path);
    int ierr = 0;
    // With neither fatal nor verbose set, the failed lookup comes back as a status instead of
    // ending the process.
    nc::set_options(0);
    const std::vector<float> times{1.0f};
    EXPECT_EQ(stdout_of([&] { puttimes(id, times, 1, ierr); }), "");
    EXPECT_EQ(ierr, NC_ENOTVAR);
    EXPECT_EQ(nc::get_options(), 0);
    EXPECT_TRUE(is_open(id));
    nc_close(id);
  }
  {
    const auto path = dir_ / "ro.nc";
    write_series(path, {0.0f});
    int id = open_read_only(path);
    int ierr = 0;
    nc::set_options(0);
    const std::vector<float> times{4.0f, 5.0f};
    // The lengths are compared before anything is written, so the warning appears although the
    // write is then refused.
    EXPECT_EQ(stdout_of([&] { puttimes(id, times, 2, ierr); }), " Warning: puttimes is extending times-array\n");
    EXPECT_EQ(ierr, NC_EPERM) << "a read-only file refuses the first write";
    nc_close(id);
  }
  {
    const auto path = dir_ / "small.nc";
    write_series(path, {0.0f});
    int id = open_writable(path);
    int ierr = 0;
    const std::vector<float> times{4.0f};
    // The count claims two values but the array holds one. This is checked first: no extension
    // warning is printed, though two exceeds the one stored time, and the file keeps its 0.
    EXPECT_EQ(stdout_of([&] { puttimes(id, times, 2, ierr); }), " *ERROR*: caller array too small in puttimes\n");
    EXPECT_EQ(ierr, 11);
    clscdf(id, ierr);
    EXPECT_EQ(ncdump_values(path, "time"), std::vector<std::string>{"0"});
  }
}

TEST_F(TimesTest, PuttimesUnderTheFatalOptionEndsTheProcessOnAFailedCall) {
  const auto path = ncgen(dir_, "notime.nc", cdl_no_time);
  // The statement runs in a child process, which opens its own handle. There the failed call must
  // exit with status 2 and name itself on the error stream.
  EXPECT_EXIT(
      {
        int id = open_writable(path);
        nc::set_options(nc::fatal | nc::verbose);
        int ierr = 0;
        const std::vector<float> times{1.0f};
        puttimes(id, times, 1, ierr);
      },
      ::testing::ExitedWithCode(2), "nc_inq_varid \"time\"");
}

}  // namespace
}  // namespace tonguescan
