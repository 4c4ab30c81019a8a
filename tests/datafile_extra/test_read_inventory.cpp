// What a file holds: getdim, getvars, and the series reader new_gettra.
#include <gtest/gtest.h>
#include <netcdf.h>

#include <array>
#include <string>
#include <vector>

#include "datafile/lifecycle.hpp"
#include "datafile/options.hpp"
#include "datafile/putdat.hpp"
#include "datafile/putdef.hpp"
#include "datafile/read_support.hpp"
#include "datafile/text_field_array.hpp"
#include "datafile_extra/getdim.hpp"
#include "datafile_extra/getvars.hpp"
#include "datafile_extra/new_gettra.hpp"

namespace tonguescan {
namespace {

using namespace testing;
using namespace std::string_literals;

// Checks the routines that tell what a file holds, getdim and getvars, and new_gettra, which reads
// one x position along the time axis. Files come from crecdf, putdef and putdat in that order,
// closed by clscdf, or from CDL text through ncgen. The routines treat their surroundings
// differently: getdim keeps the caller's netCDF option but closes the file on failure, getvars
// leaves the option at nc::verbose and the file open, and new_gettra ends the process when a
// look-up or read fails.
class InventoryTest : public DataFileTest {
 protected:
  // "STREAMER" as the grid output defines it, in a file of its own.
  std::filesystem::path write_streamer_file() {
    const auto path = dir_ / "streamer.nc";
    int id = -1, ierr = -1;
    crecdf(path.string(), id, {}, {}, 0, "0", ierr);
    // The fourth length of 0 stands for the time axis, which grows as slices are written. None is
    // written here, as definitions are enough for getdim and getvars.
    const std::array<int, 4> dims{241, 121, 1, 0};
    const std::array<float, 4> z{};
    putdef(id, "STREAMER", 4, -999.99f, dims, z, z, z, ierr);
    EXPECT_EQ(ierr, 0);
    clscdf(id, ierr);
    return path;
  }
};

TEST_F(InventoryTest, GetdimGivesTheFirstThreeAxisLengths) {
  int id = open_read_only(write_streamer_file());
  int nx = -1, ny = -1, nz = -1, ierr = -1;
  nc::set_options(caller_option);
  // The stored name has no trailing blanks, so the ones passed here must be trimmed before the
  // look-up.
  EXPECT_EQ(stdout_of([&] { getdim(id, "STREAMER  ", nx, ny, nz, ierr); }), "");
  EXPECT_EQ(ierr, 0);
  EXPECT_EQ(nx, 241);
  EXPECT_EQ(ny, 121);
  EXPECT_EQ(nz, 1);
  EXPECT_EQ(nc::get_options(), caller_option);
  EXPECT_TRUE(is_open(id));
  nc_close(id);
}

TEST_F(InventoryTest, GetdimOfAVariableWithTwoAxesGivesOneForTheThird) {
  int id = open_read_only(ncgen(dir_, "f.nc", cdl_foreign_types));
  int nx = -1, ny = -1, nz = -1, ierr = -1;
  getdim(id, "T", nx, ny, nz, ierr);
  EXPECT_EQ(ierr, 0);
  EXPECT_EQ(nx, 3);
  EXPECT_EQ(ny, 2);
  // An axis the variable lacks counts as length 1, so nx * ny * nz is still its number of values:
  // 3 * 2 * 1 = 6.
  EXPECT_EQ(nz, 1);
  nc_close(id);
}

TEST_F(InventoryTest, GetdimFailureTable) {
  const std::string read_failure =
      " *ERROR*: An error occurred while attempting to read the data file in subroutine getcdf.\n";
  // Two kinds of failure are told apart: a variable that exists but has an unsupported type or too
  // many axes gives 1, while an unknown name gives the library's NC_ENOTVAR.
  struct Case {
    const char* name;
    const char* cdl;
    const char* var;
    std::string out;
    int ierr;
  } cases[] = {
      {"integer variable", cdl_foreign_types, "I", read_failure, 1},
      {"text variable", cdl_foreign_types, "C", read_failure, 1},
      {"five axes", cdl_five_axes, "F5", read_failure, 1},
      {"unknown name", cdl_foreign_types, "Q",
       " *ERROR*: The selected variable could not be found in the file by getdim.\n", NC_ENOTVAR},
  };
  for (const auto& c : cases) {
    // f.nc is written again under the same name in each pass. That works without an nc_close in
    // the loop because the failing getdim closes the file, as checked below.
    int id = open_read_only(ncgen(dir_, "f.nc", c.cdl));
    int nx = -1, ny = -1, nz = -1, ierr = 0;
    nc::set_options(caller_option);
    EXPECT_EQ(stdout_of([&] { getdim(id, c.var, nx, ny, nz, ierr); }), c.out) << c.name;
    EXPECT_EQ(ierr, c.ierr) << c.name;
    EXPECT_FALSE(is_open(id)) << c.name;
    EXPECT_EQ(nx, -1) << c.name;
    EXPECT_EQ(nc::get_options(), caller_option) << c.name;
  }
}

TEST_F(InventoryTest, GetvarsListsAllNamesInDefinitionOrder) {
  struct Case {
    const char* name;
    std::filesystem::path path;
    std::vector<std::string> names;
  } cases[] = {
      {"grid output", write_streamer_file(), {"time", "STREAMER"}},
      {"integer and text listed too", ncgen(dir_, "foreign.nc", cdl_foreign_types), {"T", "I", "C"}},
      {"no variables", ncgen(dir_, "none.nc", "netcdf none {\n}\n"), {}},
  };
  for (const auto& c : cases) {
    int id = open_read_only(c.path);
    // Four entries for at most three names, so there is always an entry after the last name to
    // check for blanks.
    TextFieldList names(4, 12);
    int count = -1, ierr = -1;
    nc::set_options(caller_option);
    EXPECT_EQ(stdout_of([&] { getvars(id, count, names, ierr); }), "") << c.name;
    EXPECT_EQ(ierr, 0) << c.name;
    // Stops the test on a wrong count, before the loop indexes by it.
    ASSERT_EQ(count, static_cast<int>(c.names.size())) << c.name;
    for (std::size_t k = 0; k < c.names.size(); ++k) EXPECT_EQ(names.view(k), field(c.names[k], 12)) << c.name;
    EXPECT_EQ(names.view(c.names.size()), field("", 12)) << c.name;
    EXPECT_EQ(nc::get_options(), nc::verbose) << "getvars leaves the option at 2";
    EXPECT_TRUE(is_open(id));
    nc_close(id);
  }
}

TEST_F(InventoryTest, GetvarsFailures) {
  {
    int id = open_read_only(ncgen(dir_, "foreign.nc", cdl_foreign_types));
    TextFieldList names(2, 8);
    int count = -1, ierr = 0;
    EXPECT_EQ(stdout_of([&] { getvars(id, count, names, ierr); }), " *ERROR*: caller array too small in getvars\n");
    EXPECT_EQ(ierr, 11);
    // The full count is delivered even though the list holds only two names, so a caller can learn
    // the size needed. No name is stored in that case, not even those that would fit.
    EXPECT_EQ(count, 3);
    EXPECT_EQ(names.view(0), field("", 8));
    nc_close(id);
  }
  {
    int id = open_read_only(ncgen(dir_, "five.nc", cdl_five_axes));
    TextFieldList names(3, 8);
    int count = -1, ierr = 0;
    EXPECT_EQ(stdout_of([&] { getvars(id, count, names, ierr); }), "");
    EXPECT_EQ(ierr, 1) << "a variable on five axes is outside the convention";
    EXPECT_EQ(count, 3);
    EXPECT_EQ(names.trimmed(0), "A");
    // The name is stored before the axes are judged, so the offending variable is the last one
    // listed, while count still gives all three.
    EXPECT_EQ(names.trimmed(1), "F5");
    EXPECT_EQ(names.trimmed(2), "") << "listing stops at the variable outside the convention";
    EXPECT_TRUE(is_open(id));
    nc_close(id);
  }
  {
    TextFieldList names(2, 8);
    int count = -1, ierr = 0;
    nc::set_options(0);
    // An id that was never opened: count is set to 0 instead of keeping -1, and the option changes
    // although the call fails.
    getvars(123456, count, names, ierr);
    EXPECT_EQ(ierr, NC_EBADID);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(nc::get_options(), nc::verbose);
  }
}

// A variable of axis lengths (5, 1, 1, 4): value 10 * time index + x.
std::filesystem::path write_series_of_five(const std::filesystem::path& path) {
  int id = -1, ierr = -1;
  crecdf(path.string(), id, {}, {}, 0, "0", ierr);
  const std::array<int, 4> dims{5, 1, 1, 0};
  const std::array<float, 4> z{};
  putdef(id, "S", 4, -999.99f, dims, z, z, z, ierr);
  for (int n = 1; n <= 4; ++n) {
    std::vector<float> slice;
    // The tens give the time index and the units the x position: n = 3, i = 4 is stored as 34, so
    // a misplaced read shows where it came from.
    for (int i = 1; i <= 5; ++i) slice.push_back(static_cast<float>(10 * n + i));
    // Each call at a new time adds a slice, at 0.5, 1, 1.5 and 2, which brings the time axis to
    // length 4.
    putdat(id, "S", static_cast<float>(n) * 0.5f, 0, slice, ierr);
  }
  clscdf(id, ierr);
  return path;
}

TEST_F(InventoryTest, NewGettraReadsTheSeriesAlongTheFourthAxis) {
  int id = open_read_only(write_series_of_five(dir_ / "s.nc"));
  std::vector<float> data(5, untouched);
  int ierr = -1;
  nc::set_options(caller_option);
  // The s suffix keeps the NUL inside the string, where a plain literal would end at it; the name
  // must still resolve to "S". Position 3 over 4 times gives 13, 23, 33 and 43.
  EXPECT_EQ(stdout_of([&] { new_gettra(id, "S \0 "s, 3, 4, data, ierr); }), "");
  EXPECT_EQ(ierr, 0);
  EXPECT_EQ(data, (std::vector<float>{13.0f, 23.0f, 33.0f, 43.0f, untouched}));
  EXPECT_EQ(nc::get_options(), caller_option) << "new_gettra does not touch the option";
  new_gettra(id, "S", 5, 2, data, ierr);
  EXPECT_EQ(ierr, 0);
  // A length of 2 overwrites only the first two elements; 33 and 43 are left over from the first
  // call.
  EXPECT_EQ(data, (std::vector<float>{15.0f, 25.0f, 33.0f, 43.0f, untouched}));
  EXPECT_TRUE(is_open(id));
  nc_close(id);
}

// Too little room is the one failure here that returns to the caller: 4 values are asked for with
// room for 3, so ierr is 11 and nothing is stored.
TEST_F(InventoryTest, NewGettraIntoAnArrayTooSmallReportsAndGoesOn) {
  int id = open_read_only(write_series_of_five(dir_ / "s.nc"));
  std::vector<float> data(3, untouched);
  int ierr = 0;
  EXPECT_EQ(stdout_of([&] { new_gettra(id, "S", 1, 4, data, ierr); }),
            " *ERROR*: caller array too small in new_gettra\n");
  EXPECT_EQ(ierr, 11);
  EXPECT_EQ(data, std::vector<float>(3, untouched));
  nc_close(id);
}

using NewGettraDeathTest = InventoryTest;

// The valid limits are 4 times and 5 positions, so a length of 5 or a position of 6 fails in the
// read. The array of 8 is large enough for each case, which keeps the size check from returning
// first. With the option at 0 the library prints nothing, so the anchored pattern can demand that
// the STOP line is all there is on stderr.
TEST_F(NewGettraDeathTest, AFailedLookUpOrReadEndsTheProcessWithStatusOne) {
  const auto path = write_series_of_five(dir_ / "s.nc");
  struct Case {
    const char* name;
    std::string var;
    int index;
    int length;
  } cases[] = {
      {"unknown name", "Q", 1, 4},
      {"name of only blanks", "    ", 1, 4},
      {"series beyond the stored times", "S", 1, 5},
      {"position beyond the first axis", "S", 6, 1},
  };
  for (const auto& c : cases) {
    EXPECT_EXIT(
        {
          int id = open_read_only(path);
          nc::set_options(0);
          std::vector<float> data(8);
          int ierr = 0;
          new_gettra(id, c.var, c.index, c.length, data, ierr);
        },
        ::testing::ExitedWithCode(1), "^STOP Variable not found on NetCDF file in SR new_gettra\n$")
        << c.name;
  }
}

TEST_F(NewGettraDeathTest, UnderTheFatalOptionTheDependencyEndsTheProcessFirst) {
  const auto path = write_series_of_five(dir_ / "s.nc");
  // Status 2 and the library's own message show that the process ended inside the look-up, before
  // new_gettra could stop it with status 1.
  EXPECT_EXIT(
      {
        int id = open_read_only(path);
        nc::set_options(nc::fatal | nc::verbose);
        std::vector<float> data(4);
        int ierr = 0;
        new_gettra(id, "Q", 1, 4, data, ierr);
      },
      ::testing::ExitedWithCode(2), "nc_inq_varid \"Q\"");
}

}  // namespace
}  // namespace tonguescan
