// The number of stored times (getntim) and the level coefficients (getlevs).
#include <gtest/gtest.h>
#include <netcdf.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "datafile/read_support.hpp"
#include "datafile/testing/failure_injector.hpp"
#include "datafile/wricst.hpp"
#include "datafile_extra/getlevs.hpp"
#include "datafile_extra/getntim.hpp"

namespace tonguescan {
namespace {

using namespace testing;

class NtimLevelsTest : public DataFileTest {};

TEST_F(NtimLevelsTest, GetntimCountsTheStoredTimesAndRestoresTheOption) {
  write_series(dir_ / "three.nc", {0.0f, 1.0f, 2.0f});
  const auto empty = ncgen(dir_, "empty.nc", cdl_series("", 0));
  struct Case {
    std::filesystem::path path;
    int count;
  } cases[] = {{dir_ / "three.nc", 3}, {empty, 0}};
  for (const auto& c : cases) {
    int id = open_read_only(c.path);
    // Both start at -1, which neither case expects, so the empty file's count of 0 must have been
    // stored by getntim itself.
    int count = -1, ierr = -1;
    // The option word is set right before the call, so comparing it afterwards shows whether
    // getntim put back what it found.
    nc::set_options(caller_option);
    getntim(id, count, ierr);
    EXPECT_EQ(ierr, 0);
    EXPECT_EQ(count, c.count);
    EXPECT_EQ(nc::get_options(), caller_option);
    nc_close(id);
  }
}

TEST_F(NtimLevelsTest, GetntimWithoutTheTimeDimensionOrVariableGivesOne) {
  for (const char* cdl : {cdl_no_time, cdl_time_dimension_only}) {
    // Each pass generates f.nc under the same name, so the handle of the previous pass has to be
    // closed before the loop comes round again.
    const auto path = ncgen(dir_, "f.nc", cdl);
    int id = open_read_only(path);
    // ierr starts at 0 here, the reverse of the test above, because a failure is expected and must
    // be seen to change it.
    int count = -1, ierr = 0;
    nc::set_options(caller_option);
    EXPECT_EQ(stdout_of([&] { getntim(id, count, ierr); }), "");
    EXPECT_NE(ierr, 0);
    // The count is 1 even though the call failed and printed nothing, so a caller can tell this
    // from a file with one stored time only by looking at ierr.
    EXPECT_EQ(count, 1);
    EXPECT_EQ(nc::get_options(), caller_option);
    EXPECT_TRUE(is_open(id));
    nc_close(id);
  }
}

// A constants file with three levels written by the library's writer.
std::filesystem::path write_three_levels(const std::filesystem::path& path) {
  // The ninth entry, 3, agrees with the length of the four coefficient arrays; the one-level
  // record further down has 1 in that place.
  const std::array<int, 14> record{4, 3, 90000, -180000, -90000, 180000, 1500, 1500, 3, 1, 0, 0, 0, 90000};
  // The arrays differ at each level, so a mix-up between them would show. 1/3 has no exact binary
  // form, and 1e-7, 1e7 and -0 would suffer from a detour through rounded text.
  const std::array<float, 3> a{0.0f, 0.5f, 1.0f / 3.0f}, b{1.0f, 0.75f, 0.125f}, c{-1.0f, 2.0f, 3.0f},
      d{1e-7f, 1e7f, -0.0f};
  const std::array<int, 5> start{0, 0, 0, 0, 0};
  wricst(path.string(), record, a, b, c, d, start);
  return path;
}

TEST_F(NtimLevelsTest, GetlevsReadsTheFourCoefficientArraysExactly) {
  const auto path = write_three_levels(dir_ / "lev_cst");
  int id = open_read_only(path);
  // The first array has one slot more than the three levels; the extra slot has to keep its
  // marker, which shows that getlevs stops at the level count and not at the array's size.
  std::vector<float> a(4, untouched), b(3, untouched), c(3, untouched), d(3, untouched);
  int count = -1, ierr = -1;
  nc::set_options(caller_option);
  EXPECT_EQ(stdout_of([&] { getlevs(id, count, a, b, c, d, ierr); }), "");
  EXPECT_EQ(ierr, 0);
  EXPECT_EQ(count, 3);
  EXPECT_EQ(a, (std::vector<float>{0.0f, 0.5f, 1.0f / 3.0f, untouched}));
  EXPECT_EQ(b, (std::vector<float>{1.0f, 0.75f, 0.125f}));
  EXPECT_EQ(c, (std::vector<float>{-1.0f, 2.0f, 3.0f}));
  EXPECT_EQ(d, (std::vector<float>{1e-7f, 1e7f, -0.0f}));
  // -0.0f compares equal to 0.0f, so the vector comparison above can't see a lost sign; signbit
  // can.
  EXPECT_TRUE(std::signbit(d[2]));
  EXPECT_EQ(nc::get_options(), caller_option) << "getlevs does not touch the option";
  nc_close(id);
}

TEST_F(NtimLevelsTest, GetlevsOfTheGridOutputsConstantsFileFillsOneLevel) {
  const std::array<int, 14> record{241, 121, 90000, -180000, -90000, 180000, 1500, 1500, 1, 1, 0, 0, 0, 90000};
  const std::array<float, 1> zero{0.0f};
  const std::array<int, 5> start{};
  wricst((dir_ / "one_cst").string(), record, zero, zero, zero, zero, start);
  int id = open_read_only(dir_ / "one_cst");
  // Two slots for one level: the second must still hold the marker afterwards in all four arrays.
  std::vector<float> a(2, untouched), b = a, c = a, d = a;
  int count = -1, ierr = -1;
  getlevs(id, count, a, b, c, d, ierr);
  EXPECT_EQ(ierr, 0);
  EXPECT_EQ(count, 1);
  for (const auto* v : {&a, &b, &c, &d}) EXPECT_EQ(*v, (std::vector<float>{0.0f, untouched}));
  nc_close(id);
}

TEST_F(NtimLevelsTest, GetlevsFailures) {
  struct Case {
    const char* name;
    const char* cdl;
    int ierr;
    // Expected content of the first array after the failure. Both cases leave it unwritten, so a
    // missing dimension or variable is noticed before a level is stored there.
    std::vector<float> aklev_after;
  } cases[] = {
      {"no nz", cdl_levels_without_nz, NC_EBADDIM, {untouched, untouched}},
      {"no bklay", cdl_levels_without_bklay, NC_ENOTVAR, {untouched, untouched}},
  };
  for (const auto& c : cases) {
    const auto path = ncgen(dir_, "f_cst", c.cdl);
    int id = open_read_only(path);
    std::vector<float> a(2, untouched), b = a, x = a, d = a;
    int count = -1, ierr = 0;
    // With the word at 0 neither nc::fatal nor nc::verbose is set, so the call returns and the one
    // line expected below is getlevs's own message.
    nc::set_options(0);
    EXPECT_EQ(stdout_of([&] { getlevs(id, count, a, b, x, d, ierr); }),
              " *ERROR*: An error occured in subroutine getlevs\n")
        << c.name;
    EXPECT_EQ(ierr, c.ierr) << c.name;
    EXPECT_EQ(a, c.aklev_after) << c.name;
    EXPECT_EQ(nc::get_options(), 0);
    // A failed getlevs leaves the file open, so closing it stays the caller's job.
    EXPECT_TRUE(is_open(id));
    nc_close(id);
  }
}

TEST_F(NtimLevelsTest, GetlevsStopsAtTheFirstFailedReadKeepingEarlierLevels) {
  const auto path = write_three_levels(dir_ / "lev_cst");
  int id = open_read_only(path);
  // The counter moves only for get_var1, because && skips ++reads for other operations. Four reads
  // serve level 1, reads 5 and 6 start level 2, and read 7 gets NC_EIO.
  int reads = 0;
  // Level 1 of all four, then level 2 of "aklev" and "bklev"; the read of
  // level 2 of "aklay" fails.
  nc::ScopedFailureInjector inject(
      [&](nc::Op op, std::string_view) { return op == nc::Op::get_var1 && ++reads == 7 ? NC_EIO : 0; });
  std::vector<float> a(3, untouched), b = a, c = a, d = a;
  int count = -1, ierr = 0;
  nc::set_options(0);
  EXPECT_EQ(stdout_of([&] { getlevs(id, count, a, b, c, d, ierr); }),
            " *ERROR*: An error occured in subroutine getlevs\n");
  EXPECT_EQ(ierr, NC_EIO);
  // A read error leaves the arrays filled to different depths: two levels in the first two, one in
  // the others. After a nonzero ierr they don't form a consistent set.
  EXPECT_EQ(a, (std::vector<float>{0.0f, 0.5f, untouched}));
  EXPECT_EQ(b, (std::vector<float>{1.0f, 0.75f, untouched}));
  EXPECT_EQ(c, (std::vector<float>{-1.0f, untouched, untouched}));
  EXPECT_EQ(d, (std::vector<float>{1e-7f, untouched, untouched}));
  nc_close(id);
}

TEST_F(NtimLevelsTest, GetlevsIntoAnArrayTooSmallWritesNone) {
  const auto path = write_three_levels(dir_ / "lev_cst");
  int id = open_read_only(path);
  // Only the third array is short, with 2 slots for 3 levels.
  std::vector<float> a(3, untouched), b(3, untouched), c(2, untouched), d(3, untouched);
  int count = -1, ierr = 0;
  EXPECT_EQ(stdout_of([&] { getlevs(id, count, a, b, c, d, ierr); }), " *ERROR*: caller array too small in getlevs\n");
  EXPECT_EQ(ierr, 11);
  // The count is still set on this failure, so a caller can learn the size it needs.
  EXPECT_EQ(count, 3);
  // This array would have been large enough, yet it stays untouched: the sizes of all four are
  // checked before a value is stored.
  EXPECT_EQ(a, std::vector<float>(3, untouched));
  EXPECT_EQ(c, std::vector<float>(2, untouched));
  nc_close(id);
}

}  // namespace
}  // namespace tonguescan
