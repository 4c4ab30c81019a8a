// Whole-variable write and read: putcdf and getcdf.
#include <gtest/gtest.h>
#include <netcdf.h>

#include <array>
#include <string>
#include <vector>

#include "datafile/getcdf.hpp"
#include "datafile/lifecycle.hpp"
#include "datafile/putcdf.hpp"
#include "datafile/testing/failure_injector.hpp"
#include "read_support.hpp"

namespace tonguescan {
namespace {

using namespace testing;

// Runs putcdf and getcdf on real netCDF files and checks what they print, the ierr they return,
// the option they leave and whether the file stays open. Data goes from t_values through putcdf
// into a new file, which is closed and then examined with ncdump or read back with getcdf. A short
// caller array or a failed flush keeps the file open; the other failures here close it, so the
// table loops ask is_open before closing.
class WholeVariableTest : public DataFileTest {
 protected:
  // The new file holds no dimension or variable, so what a later dump shows came from putcdf. A
  // failed creation is recorded with EXPECT because ASSERT cannot be used in a function that
  // returns a value.
  int new_file(const std::string& name) {
    int id = -1, ierr = -1;
    crecdf((dir_ / name).string(), id, {}, {}, 0, "0", ierr);
    EXPECT_EQ(ierr, 0);
    return id;
  }
};

// Lengths run from the fastest axis to the slowest, x first, the reverse of the order in a netCDF
// declaration: 10 x 5 x 3 x 2 makes 300 values.
const std::array<int, 4> t_sizes{10, 5, 3, 2};
// The third axis runs downward, from 1000 to 800, so a minimum above its maximum must be stored
// and read back as given.
const std::array<float, 3> t_min{-10.0f, 0.0f, 1000.0f};
const std::array<float, 3> t_max{10.0f, 4.0f, 800.0f};
const std::array<float, 3> t_stag{0.0f, 0.5f, 0.0f};

// Position k holds k + 0.25, from 0.25 to 299.25. The values are distinct and a float holds them
// exactly, so a misplaced element shows up and plain equality is enough.
std::vector<float> t_values() {
  std::vector<float> v(300);
  for (std::size_t k = 0; k < v.size(); ++k) v[k] = static_cast<float>(k) + 0.25f;
  return v;
}

// U has the lengths of T and gets no dimension of its own. V differs only in y, 6 against 5, so
// dimy_V is the one dimension added. The fourth axis is a fixed dimension of length 2 without
// stag, min or max attributes.
TEST_F(WholeVariableTest, PutcdfLaysOutItsOwnFourthAxisAndReusesDimensions) {
  int id = new_file("pc.nc");
  int ierr = -1;
  nc::set_options(caller_option);
  // The trailing blanks of the name must not reach the file: the dump shows T and dimx_T.
  EXPECT_EQ(stdout_of([&] { putcdf(id, "T  ", 4, -999.99f, t_sizes, t_min, t_max, t_stag, t_values(), ierr); }), "");
  EXPECT_EQ(ierr, 0);
  EXPECT_EQ(nc::get_options(), caller_option);
  putcdf(id, "U", 4, 1.0f, t_sizes, t_min, t_max, t_stag, t_values(), ierr);
  EXPECT_EQ(ierr, 0);
  const std::array<int, 4> v_sizes{10, 6, 3, 2};
  std::vector<float> v_values(360, 2.0f);
  putcdf(id, "V", 4, 1.0f, v_sizes, t_min, t_max, t_stag, v_values, ierr);
  EXPECT_EQ(ierr, 0);
  ASSERT_TRUE(is_open(id));
  clscdf(id, ierr);
  EXPECT_EQ(ncdump("-h", dir_ / "pc.nc"),
            "netcdf pc {\n"
            "dimensions:\n"
            "\tdimx_T = 10 ;\n"
            "\tdimy_T = 5 ;\n"
            "\tdimz_T = 3 ;\n"
            "\tdimt_T = 2 ;\n"
            "\tdimy_V = 6 ;\n"
            "variables:\n"
            "\tfloat T(dimt_T, dimz_T, dimy_T, dimx_T) ;\n"
            "\t\tT:xstag = 0.f ;\n"
            "\t\tT:xmin = -10.f ;\n"
            "\t\tT:xmax = 10.f ;\n"
            "\t\tT:ystag = 0.5f ;\n"
            "\t\tT:ymin = 0.f ;\n"
            "\t\tT:ymax = 4.f ;\n"
            "\t\tT:zstag = 0.f ;\n"
            "\t\tT:zmin = 1000.f ;\n"
            "\t\tT:zmax = 800.f ;\n"
            "\t\tT:missing_data = -999.99f ;\n"
            "\tfloat U(dimt_T, dimz_T, dimy_T, dimx_T) ;\n"
            "\t\tU:xstag = 0.f ;\n"
            "\t\tU:xmin = -10.f ;\n"
            "\t\tU:xmax = 10.f ;\n"
            "\t\tU:ystag = 0.5f ;\n"
            "\t\tU:ymin = 0.f ;\n"
            "\t\tU:ymax = 4.f ;\n"
            "\t\tU:zstag = 0.f ;\n"
            "\t\tU:zmin = 1000.f ;\n"
            "\t\tU:zmax = 800.f ;\n"
            "\t\tU:missing_data = 1.f ;\n"
            "\tfloat V(dimt_T, dimz_T, dimy_V, dimx_T) ;\n"
            "\t\tV:xstag = 0.f ;\n"
            "\t\tV:xmin = -10.f ;\n"
            "\t\tV:xmax = 10.f ;\n"
            "\t\tV:ystag = 0.5f ;\n"
            "\t\tV:ymin = 0.f ;\n"
            "\t\tV:ymax = 4.f ;\n"
            "\t\tV:zstag = 0.f ;\n"
            "\t\tV:zmin = 1000.f ;\n"
            "\t\tV:zmax = 800.f ;\n"
            "\t\tV:missing_data = 1.f ;\n"
            "}\n");
  const std::vector<std::string> dumped = ncdump_values(dir_ / "pc.nc", "T");
  ASSERT_EQ(dumped.size(), 300u);
  const std::vector<float> expected = t_values();
  // ncdump lists values with the last declared dimension, dimx_T, varying fastest, so its k-th
  // number is element k of the caller's array.
  for (std::size_t k = 0; k < dumped.size(); ++k) EXPECT_EQ(dumped_float(dumped[k]), expected[k]) << k;
}

TEST_F(WholeVariableTest, GetcdfReadsBackWhatPutcdfWrote) {
  int id = new_file("pc.nc");
  int ierr = -1;
  putcdf(id, "T", 4, -999.99f, t_sizes, t_min, t_max, t_stag, t_values(), ierr);
  ASSERT_EQ(ierr, 0);
  clscdf(id, ierr);
  id = open_read_only(dir_ / "pc.nc");

  std::string name = field("T", 12);
  int ndim = -1;
  float missing = 0.0f;
  std::array<int, 4> sizes{};
  std::array<float, 3> lo{}, hi{}, stag{};
  // One element more than the 300 stored: the last must keep its filler, which shows that getcdf
  // writes no further than the variable's own values.
  std::vector<float> data(301, untouched);
  nc::set_options(caller_option);
  EXPECT_EQ(stdout_of([&] {
              getcdf(id, TextField(name.data(), name.size()), ndim, missing, sizes, lo, hi, stag, data, ierr);
            }),
            "");
  EXPECT_EQ(ierr, 0);
  EXPECT_EQ(nc::get_options(), caller_option);
  EXPECT_EQ(name, field("T", 12));
  EXPECT_EQ(ndim, 4);
  EXPECT_EQ(sizes, t_sizes);
  EXPECT_EQ(lo, t_min);
  EXPECT_EQ(hi, t_max);
  EXPECT_EQ(stag, t_stag);
  EXPECT_EQ(missing, -999.99f);
  std::vector<float> expected = t_values();
  expected.push_back(untouched);
  EXPECT_EQ(data, expected);
  EXPECT_TRUE(is_open(id));
  nc_close(id);
}

// A variable along stored times is read whole: 3 x 2 x 2 values per time and 3 times give 36. The
// times 0, 6, 3 are not ascending, and their slices come back in stored order.
TEST_F(WholeVariableTest, GetcdfOfATimeSeriesReturnsEverySliceAtOnce) {
  write_series(dir_ / "series.nc", {0.0f, 6.0f, 3.0f});
  int id = open_read_only(dir_ / "series.nc");
  std::string name = field("T", 4);
  int ndim = -1, ierr = -1;
  float missing = 0.0f;
  std::array<int, 4> sizes{};
  std::array<float, 3> lo{}, hi{}, stag{};
  std::vector<float> data(36, untouched);
  getcdf(id, TextField(name.data(), name.size()), ndim, missing, sizes, lo, hi, stag, data, ierr);
  EXPECT_EQ(ierr, 0);
  EXPECT_EQ(ndim, 4);
  EXPECT_EQ(sizes, (std::array<int, 4>{3, 2, 2, 3})) << "the fourth length is the number of stored times";
  EXPECT_EQ(lo, (std::array<float, 3>{-10.0f, 30.0f, 1000.0f}));
  EXPECT_EQ(hi, (std::array<float, 3>{10.0f, 40.0f, 800.0f}));
  EXPECT_EQ(stag, (std::array<float, 3>{0.0f, 0.0f, 0.5f}));
  std::vector<float> expected;
  // Slices count from 1 and time is the slowest axis, so they are joined end to end: slice 2
  // starts at element 12.
  for (int n = 1; n <= 3; ++n) {
    const std::vector<float> s = series_slice(n);
    expected.insert(expected.end(), s.begin(), s.end());
  }
  EXPECT_EQ(data, expected);
  nc_close(id);
}

// One refused read. The room is the number of floats the caller offers, and sizes_after tells how
// far getcdf came: an entry still at -1 was not filled in.
struct GetcdfFailure {
  const char* name;
  const char* cdl;
  const char* var;
  std::size_t room;
  std::string out;
  int ierr;
  bool open_after;
  std::array<int, 4> sizes_after;
};

TEST_F(WholeVariableTest, GetcdfFailureTable) {
  const std::string read_failure =
      " ERROR: An error occurred while attempting to read the data file in subroutine getcdf.\n";
  const std::array<int, 4> none{-1, -1, -1, -1};
  // An axis length is stored before the attributes of that axis are read. Without zstag the call
  // stops with 3, 2, 2 already stored; without xstag it stops after the first length, 2. In the
  // last row 3 x 2 x 2 = 12 values meet an array of 11, and the ierr of 11 is the code for a short
  // array, equal to the room only by chance.
  const GetcdfFailure cases[] = {
      {"no zstag", cdl_no_zstag, "T", 12, read_failure, NC_ENOTATT, false, {3, 2, 2, -1}},
      // "xstag" is read before "xmin" (getdef reads "xmin" first and meets the text).
      {"text xmin, no xstag", cdl_text_xmin_no_xstag, "T", 12, read_failure, NC_ENOTATT, false, {2, -1, -1, -1}},
      {"unknown name", cdl_no_zstag, "Q", 12,
       " ERROR: The selected variable could not be found in the file by getcdf.\n", NC_ENOTVAR, false, none},
      {"five axes", cdl_five_axes, "F5", 12,
       " ERROR: When calling getcdf, the number of variable dimensions must be less or equal 4.\n", 1, false, none},
      {"integer variable", cdl_foreign_types, "I", 12, read_failure, 1, false, none},
      {"text variable", cdl_foreign_types, "C", 12, read_failure, 1, false, none},
      {"array too small",
       cdl_no_time,
       "T",
       11,
       " *ERROR*: caller array too small in getcdf\n",
       11,
       true,
       {3, 2, 2, -1}},
  };
  for (const auto& c : cases) {
    const auto path = ncgen(dir_, "f.nc", c.cdl);
    int id = open_read_only(path);
    std::string name = field(c.var, 8);
    int ndim = -1, ierr = -99;
    float missing = 0.0f;
    std::array<int, 4> sizes = none;
    std::array<float, 3> lo{}, hi{}, stag{};
    std::vector<float> data(c.room, untouched);
    nc::set_options(caller_option);
    const std::string out = stdout_of(
        [&] { getcdf(id, TextField(name.data(), name.size()), ndim, missing, sizes, lo, hi, stag, data, ierr); });
    EXPECT_EQ(out, c.out) << c.name;
    EXPECT_EQ(ierr, c.ierr) << c.name;
    EXPECT_EQ(is_open(id), c.open_after) << c.name;
    EXPECT_EQ(sizes, c.sizes_after) << c.name;
    EXPECT_EQ(data, std::vector<float>(c.room, untouched)) << c.name;
    EXPECT_EQ(nc::get_options(), caller_option) << c.name;
    // The next row makes f.nc again, so a handle that getcdf left open is released first.
    if (is_open(id)) nc_close(id);
  }
}

// With ndim 2 only the first two sizes and ranges count: 2 x 3 = 6 values are enough, the lengths
// of 99 are ignored, and no z or t dimension or attribute is made.
TEST_F(WholeVariableTest, PutcdfWithTwoAxesWritesOnlyTheirDimensionsAndAttributes) {
  int id = new_file("two.nc");
  int ierr = -1;
  const std::array<int, 4> sizes{2, 3, 99, 99};
  const std::vector<float> values{1, 2, 3, 4, 5, 6};
  putcdf(id, "P", 2, 0.0f, sizes, t_min, t_max, t_stag, values, ierr);
  EXPECT_EQ(ierr, 0);
  clscdf(id, ierr);
  EXPECT_EQ(ncdump("", dir_ / "two.nc"),
            "netcdf two {\n"
            "dimensions:\n"
            "\tdimx_P = 2 ;\n"
            "\tdimy_P = 3 ;\n"
            "variables:\n"
            "\tfloat P(dimy_P, dimx_P) ;\n"
            "\t\tP:xstag = 0.f ;\n"
            "\t\tP:xmin = -10.f ;\n"
            "\t\tP:xmax = 10.f ;\n"
            "\t\tP:ystag = 0.5f ;\n"
            "\t\tP:ymin = 0.f ;\n"
            "\t\tP:ymax = 4.f ;\n"
            "\t\tP:missing_data = 0.f ;\n"
            "data:\n"
            "\n"
            " P =\n"
            "  1, 2,\n"
            "  3, 4,\n"
            "  5, 6 ;\n"
            "}\n");
}

struct PutcdfFailure {
  const char* name;
  int ndim;
  std::size_t room;
  std::string out;
  int ierr;
  bool open_after;
};

TEST_F(WholeVariableTest, PutcdfFailureTable) {
  // Too many axes and a short array have messages of their own, while a negative count shows as
  // NC_EINVAL under the general write message. An array of 299 is one short of the 300 that
  // t_sizes needs.
  const PutcdfFailure cases[] = {
      {"five axes", 5, 300, " ERROR: When calling putcdf, the number of variable dimensions must be less or equal 4.\n",
       1, false},
      {"negative axes", -1, 300,
       " ERROR: An error occurred while attempting to write the data file in subroutine putcdf.\n", NC_EINVAL, false},
      {"array too small", 4, 299, " *ERROR*: caller array too small in putcdf\n", 11, true},
  };
  for (const auto& c : cases) {
    int id = new_file("fail.nc");
    int ierr = -99;
    std::vector<float> data(c.room, 1.0f);
    nc::set_options(caller_option);
    const std::string out =
        stdout_of([&] { putcdf(id, "T", c.ndim, 0.0f, t_sizes, t_min, t_max, t_stag, data, ierr); });
    EXPECT_EQ(out, c.out) << c.name;
    EXPECT_EQ(ierr, c.ierr) << c.name;
    EXPECT_EQ(is_open(id), c.open_after) << c.name;
    EXPECT_EQ(nc::get_options(), caller_option) << c.name;
    if (is_open(id)) nc_close(id);
    // A refused call may leave no dimension or variable behind, which matters most where the file
    // stays open for further use.
    EXPECT_EQ(ncdump("-h", dir_ / "fail.nc"), "netcdf fail {\n}\n") << "nothing defined: " << c.name;
  }
}

// The second call repeats the same lengths, so its dimensions can be reused as U reuses those of
// T, and the clash is over the variable name alone.
TEST_F(WholeVariableTest, PutcdfOfANameInUseFailsAndClosesTheFile) {
  int id = new_file("dup.nc");
  int ierr = -1;
  putcdf(id, "T", 4, 0.0f, t_sizes, t_min, t_max, t_stag, t_values(), ierr);
  ASSERT_EQ(ierr, 0);
  nc::set_options(caller_option);
  EXPECT_EQ(stdout_of([&] { putcdf(id, "T", 4, 0.0f, t_sizes, t_min, t_max, t_stag, t_values(), ierr); }),
            " ERROR: An error occurred while attempting to write the data file in subroutine putcdf.\n");
  EXPECT_EQ(ierr, NC_ENAMEINUSE);
  EXPECT_FALSE(is_open(id));
  EXPECT_EQ(nc::get_options(), caller_option);
}

TEST_F(WholeVariableTest, PutcdfFlushFailureKeepsTheFileOpen) {
  int id = new_file("flush.nc");
  int ierr = -1;
  // Only sync fails; returning 0 lets other operations go ahead, so the variable is defined and
  // written before the error. The ierr is then the only sign of it, as nothing is printed.
  nc::ScopedFailureInjector inject([](nc::Op op, std::string_view) { return op == nc::Op::sync ? NC_EIO : 0; });
  EXPECT_EQ(stdout_of([&] { putcdf(id, "T", 4, 0.0f, t_sizes, t_min, t_max, t_stag, t_values(), ierr); }), "");
  EXPECT_EQ(ierr, NC_EIO);
  EXPECT_TRUE(is_open(id));
  nc_close(id);
}

}  // namespace
}  // namespace tonguescan
