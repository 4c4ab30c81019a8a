// Sub-domain read by time value: getsdat.
#include <gtest/gtest.h>
#include <netcdf.h>

#include <functional>
#include <string>
#include <vector>

#include "datafile/lifecycle.hpp"
#include "datafile/read_support.hpp"
#include "datafile/testing/failure_injector.hpp"
#include "datafile_extra/getsdat.hpp"

namespace tonguescan {
namespace {

using namespace testing;

// Checks getsdat, which finds a time by its value and reads a box of a variable at that time.
// Successful reads are compared with expected_box, which rebuilds the values from series_value.
// Failures run through a table of FailureCase entries handed to expect_read_failure, and look-ups
// that no ordinary file can make fail are broken with a ScopedFailureInjector. Successful calls
// leave the process-wide netCDF option at nc::verbose whatever the caller had set, so the option
// is set again before each of those reads.
class GetsdatTest : public DataFileTest {};

// Start indices count from 1 and are followed by the number of points, so the last index on an
// axis is start + count - 1. For x0 = 2 and nx = 2 the box covers x = 2 and 3.
struct Box {
  int x0, y0, z0, nx, ny, nz;
};

// The box as the series files hold it at time index n, x fastest.
std::vector<float> expected_box(const Box& b, int n) {
  // The loops nest z, y, x from outside in, so values are appended in the order getsdat delivers
  // them. A 3 by 2 by 2 box gives 12 values, the second being x0 + 1 at the same y and z.
  std::vector<float> v;
  for (int k = 0; k < b.nz; ++k)
    for (int j = 0; j < b.ny; ++j)
      for (int i = 0; i < b.nx; ++i) v.push_back(series_value(b.x0 + i, b.y0 + j, b.z0 + k, n));
  return v;
}

TEST_F(GetsdatTest, BoxesComeBackExactlyAndTheOptionIsLeftAtTwo) {
  write_series(dir_ / "series.nc", {0.0f, 6.0f, 12.0f});
  int id = open_read_only(dir_ / "series.nc");
  const Box boxes[] = {
      {1, 1, 1, 3, 2, 2},  // everything, ending exactly on the last index
      {2, 2, 1, 2, 1, 2},
      {3, 1, 2, 1, 2, 1},
      {2, 2, 2, 1, 1, 1},  // a single value
  };
  for (const Box& b : boxes) {
    for (int n = 1; n <= 3; ++n) {
      // Sized to exactly the box, so no spare room hides a wrong count, and prefilled so that a
      // value never delivered shows up.
      std::vector<float> data(static_cast<std::size_t>(b.nx * b.ny * b.nz), untouched);
      int ierr = -1;
      nc::set_options(caller_option);
      const std::string out = stdout_of([&] {
        // Index n is turned into the stored time 6 * (n - 1), so n = 3 asks for 12. The trailing
        // blanks in the name must be ignored.
        getsdat(id, "T   ", 6.0f * static_cast<float>(n - 1), b.x0, b.y0, b.z0, b.nx, b.ny, b.nz, data, ierr);
      });
      EXPECT_EQ(out, "");
      EXPECT_EQ(ierr, 0);
      EXPECT_EQ(data, expected_box(b, n)) << b.x0 << b.y0 << b.z0 << " time index " << n;
      // The option was caller_option just before the call, so getsdat itself must have set it and
      // not put it back.
      EXPECT_EQ(nc::get_options(), nc::verbose);
    }
  }
  nc_close(id);
}

// When several stored times equal the request, the search has to go on past the first match: here
// 6 resolves to index 5, and the values of that index are expected.
TEST_F(GetsdatTest, RepeatedTimeReadsTheLastEqualIndex) {
  const auto path = ncgen(dir_, "rep.nc", cdl_repeated_times());
  int id = open_read_only(path);
  const Box b{2, 1, 1, 2, 2, 2};
  std::vector<float> data(8, untouched);
  int ierr = -1;
  getsdat(id, "T", 6.0f, b.x0, b.y0, b.z0, b.nx, b.ny, b.nz, data, ierr);
  EXPECT_EQ(ierr, 0);
  EXPECT_EQ(data, expected_box(b, 5));
  nc_close(id);
}

// One row of the failure table: the file to build, the request, and what must be seen afterwards.
// The CDL text is held as a function so that a row can carry either a constant text or one built
// from arguments.
struct FailureCase {
  std::string name;
  std::function<std::string()> cdl;
  std::string var;
  float time;
  Box box;
  // Number of floats offered to getsdat; it may be fewer than the box needs, to provoke the size
  // check.
  std::size_t room;
  std::string out;
  int ierr;
  // Whether the file id must still be usable after the failure; only the unknown variable leads to
  // a closed file.
  bool open_after;
};

// Test names show the case, not its bytes.
void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

class GetsdatFailure : public DataFileTest, public ::testing::WithParamInterface<FailureCase> {};

// The helper supplies the id, the data span and ierr to the callback, which adds this row's
// request, so each row takes the same path and only its data differ.
TEST_P(GetsdatFailure, ReportsAsItsTableSays) {
  const FailureCase& c = GetParam();
  const Box& b = c.box;
  expect_read_failure(dir_, c.cdl(), c.room, {c.out, c.ierr, c.open_after},
                      [&](int id, std::span<float> data, int& ierr) {
                        getsdat(id, c.var, c.time, b.x0, b.y0, b.z0, b.nx, b.ny, b.nz, data, ierr);
                      });
}

const std::function<std::string()> series3 = [] { return cdl_series("0, 6.5, 12", 3); };
// The full 3 by 2 by 2 extent of the series, 12 values, which matches the room of 12 given with
// it.
const Box whole{1, 1, 1, 3, 2, 2};

// The rows also fix the order of checks: time before extents, and x before y. With x0 = 2 and nx =
// 3 the last index is 4 on an axis of 3, which gives code 7 and prints 2 3 3. Only the upper end
// is checked beforehand: a start of 0 or a count of -1 passes and fails in the read with code 10.
// A box of 3 * 2 * 1 = 6 values with room for 5 gives code 11. An unknown time prints the request
// and, where one could be read, the last stored time.
INSTANTIATE_TEST_SUITE_P(
    Table, GetsdatFailure,
    ::testing::Values(FailureCase{"XBeyondTheAxis",
                                  series3,
                                  "T",
                                  6.5f,
                                  {2, 1, 1, 3, 2, 2},
                                  12,
                                  " Error: data volume too large in x-direction\n 2 3 3\n",
                                  7,
                                  true},
                      FailureCase{"XAndYBeyondReportsX",
                                  series3,
                                  "T",
                                  6.5f,
                                  {2, 2, 1, 3, 2, 2},
                                  12,
                                  " Error: data volume too large in x-direction\n 2 3 3\n",
                                  7,
                                  true},
                      FailureCase{"YBeyondTheAxis",
                                  series3,
                                  "T",
                                  6.5f,
                                  {1, 2, 1, 3, 2, 2},
                                  12,
                                  " Error: data volume too large in y-direction\n",
                                  8,
                                  true},
                      FailureCase{"ZBeyondTheAxis",
                                  series3,
                                  "T",
                                  6.5f,
                                  {1, 1, 2, 3, 2, 2},
                                  12,
                                  " Error: data volume too large in z-direction\n",
                                  9,
                                  true},
                      FailureCase{"UnknownTimeComesFirst",
                                  series3,
                                  "T",
                                  7.0f,
                                  {2, 2, 2, 3, 2, 2},
                                  12,
                                  " Error: Unknown time in getsdat\n 7 12\n",
                                  2,
                                  true},
                      FailureCase{"UnknownTimeWithNoStoredTime", [] { return cdl_series("", 0); }, "T", 0.0f, whole, 12,
                                  " Error: Unknown time in getsdat\n 0\n", 2, true},
                      FailureCase{"UnreadableTimesShowOnlyTheRequest", [] { return std::string(cdl_text_time); }, "T",
                                  -1.5f, whole, 12,
                                  " *ERROR* in ncvgt1 in getsdat\n *ERROR* in ncvgt1 in getsdat\n"
                                  " Error: Unknown time in getsdat\n -1.5\n",
                                  2, true},
                      FailureCase{"FirstLevelZeroFailsInTheRead",
                                  series3,
                                  "T",
                                  6.5f,
                                  {1, 1, 0, 3, 2, 1},
                                  6,
                                  " corner 1 1 0\n edgeln 3 2 1\n *ERROR* in ncvgt in getsdat\n",
                                  10,
                                  true},
                      FailureCase{"NegativeCountFailsInTheRead",
                                  series3,
                                  "T",
                                  6.5f,
                                  {1, 1, 1, 3, -1, 1},
                                  6,
                                  " corner 1 1 1\n edgeln 3 -1 1\n *ERROR* in ncvgt in getsdat\n",
                                  10,
                                  true},
                      FailureCase{"ArrayTooSmall",
                                  series3,
                                  "T",
                                  6.5f,
                                  {1, 1, 1, 3, 2, 1},
                                  5,
                                  " *ERROR*: caller array too small in getsdat\n",
                                  11,
                                  true},
                      FailureCase{"UnknownVariable", series3, "Q", 6.5f, whole, 12,
                                  " *ERROR*: The selected variable could not be found in the file by getcdf.\n"
                                  " *ERROR* in getdef in getdat\n",
                                  1, false},
                      FailureCase{"NoTimeDimension", [] { return std::string(cdl_no_time); }, "T", 0.0f, whole, 12,
                                  " *ERROR* didtim in getsdat\n", 10, true},
                      FailureCase{"NoTimeVariable", [] { return std::string(cdl_time_dimension_only); }, "T", 0.0f,
                                  whole, 12, " *ERROR* in ncvid for time in getsdat\n", 10, true}),
    [](const auto& info) { return info.param.name; });

TEST_F(GetsdatTest, FailedLookUpsAfterGetdefHaveTheirOwnLines) {
  write_series(dir_ / "series.nc", {0.0f});
  int id = open_read_only(dir_ / "series.nc");
  std::vector<float> data(12, untouched);
  int ierr = 0;
  {
    // The look-up of "T" made after getdef's own.
    int lookups = 0;
    // getdef looks "T" up first, and that call must succeed to get past it. The && chain counts
    // only look-ups of "T", so the second one fails, while a returned 0 lets a call go ahead. The
    // enclosing block removes this injector before the next is installed.
    nc::ScopedFailureInjector inject([&](nc::Op op, std::string_view subject) {
      return op == nc::Op::inq_varid && subject == "T" && ++lookups == 2 ? NC_ENOTVAR : 0;
    });
    EXPECT_EQ(stdout_of([&] { getsdat(id, "T", 0.0f, 1, 1, 1, 3, 2, 2, data, ierr); }),
              " *ERROR* in ncvid in getsdat\n");
    EXPECT_EQ(ierr, 1);
  }
  {
    bool looked_up = false;
    // Dimension inquiries made before the look-up of "time" must pass, or the failure would be
    // reported by an earlier step. The flag therefore arms the injector at that look-up, and the
    // inquiry that follows gets NC_EBADDIM.
    nc::ScopedFailureInjector inject([&](nc::Op op, std::string_view subject) {
      if (op == nc::Op::inq_dimid && subject == "time") looked_up = true;
      return looked_up && op == nc::Op::inq_dim ? NC_EBADDIM : 0;
    });
    EXPECT_EQ(stdout_of([&] { getsdat(id, "T", 0.0f, 1, 1, 1, 3, 2, 2, data, ierr); }),
              " *ERROR* in ncdinq in getsdat\n");
    EXPECT_EQ(ierr, 10);
  }
  // Checked once for both blocks: each failure comes before any data are read, and neither closes
  // the file.
  EXPECT_EQ(data, std::vector<float>(12, untouched));
  EXPECT_TRUE(is_open(id));
  nc_close(id);
}

}  // namespace
}  // namespace tonguescan
