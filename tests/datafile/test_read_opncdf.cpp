// Opening a data file with its summary: opncdf and readcdf.
#include <gtest/gtest.h>
#include <netcdf.h>

#include <array>
#include <string>
#include <vector>

#include "datafile/lifecycle.hpp"
#include "datafile/opncdf.hpp"
#include "datafile/putdef.hpp"
#include "datafile/readcdf.hpp"
#include "datafile/testing/failure_injector.hpp"
#include "read_support.hpp"

namespace tonguescan {
namespace {

using namespace testing;

// Exercises the two routines that open a data file and hand back its summary in one call: domain
// limits, axis count, variable names and constants name. The tests build a file in the fixture's
// directory, open it with opncdf or readcdf, and compare the outputs, the status, the printed text
// and the netCDF error option. Several set caller_option first, because the routines must put back
// the option they found. A successful open leaves the file open, and the test closes it with
// nc_close. Refused files come back closed with id -1, but a names list that is too short leaves
// the file open.
class SummaryTest : public DataFileTest {
 protected:
  // A file of the library: a four-axis domain, "T" on four axes, "U" on three.
  std::filesystem::path write_summary_file(int ndim = 4, const std::string& constants = "sum.nc_cst") {
    // The name is fixed, so a second call within one test would replace the first file.
    const auto path = dir_ / "sum.nc";
    // The third axis has equal limits, 1050 to 1050, a domain of one level. The fourth pair, 0.5
    // to 7, can only come back through readcdf, since opncdf takes arrays of three.
    const std::array<float, 4> lo{-180.0f, -90.0f, 1050.0f, 0.5f};
    const std::array<float, 4> hi{180.0f, 90.0f, 1050.0f, 7.0f};
    int id = -1, ierr = -1;
    crecdf(path.string(), id, lo, hi, ndim, constants, ierr);
    EXPECT_EQ(ierr, 0);
    const std::array<int, 4> dims{3, 2, 1, 0};
    const std::array<float, 4> z{};
    // Defining a variable on four axes also creates the "time" variable ahead of it. The file
    // therefore holds three variables in the order time, T, U, though only two are defined here.
    putdef(id, "T", 4, -999.99f, dims, z, z, z, ierr);
    EXPECT_EQ(ierr, 0);
    putdef(id, "U", 3, -999.99f, dims, z, z, z, ierr);
    EXPECT_EQ(ierr, 0);
    // Closed here so that the routine under test opens a finished file from disk and not one that
    // is still held by its writer.
    clscdf(id, ierr);
    return path;
  }
};

// Probes the open mode by trying to enter define mode, which netCDF refuses on a read-only handle.
// The file must be in data mode on entry, since nc_redef also fails when define mode is already
// on. On success nc_enddef returns to data mode, so the handle can be used further.
bool writable(int id) {
  if (nc_redef(id) != NC_NOERR) return false;
  nc_enddef(id);
  return true;
}

TEST_F(SummaryTest, OpncdfReturnsDomainNamesAndConstantsNameOfAWritableFile) {
  const auto path = write_summary_file();
  int id = -1, ndim = -1, count = -1, ierr = -1;
  std::array<float, 3> lo{}, hi{};
  // One field more than the three variables, so that the unused fourth field can be checked for
  // blanks.
  TextFieldList names(4, 20);
  PaddedText<80> cst;
  nc::set_options(caller_option);
  // The path gets three trailing blanks, which opncdf must drop before it opens the file.
  const std::string out =
      stdout_of([&] { opncdf(path.string() + "   ", id, lo, hi, ndim, names, count, cst.field(), ierr); });
  EXPECT_EQ(out, "");
  EXPECT_EQ(ierr, 0);
  EXPECT_EQ(nc::get_options(), caller_option);
  EXPECT_EQ(ndim, 3) << "opncdf reads x, y and z only";
  EXPECT_EQ(lo, (std::array<float, 3>{-180.0f, -90.0f, 1050.0f}));
  EXPECT_EQ(hi, (std::array<float, 3>{180.0f, 90.0f, 1050.0f}));
  ASSERT_EQ(count, 3);
  // Names come in variable order, so "time" is first although the test never defines it by name.
  EXPECT_EQ(names.view(0), field("time", 20));
  EXPECT_EQ(names.view(1), field("T", 20));
  EXPECT_EQ(names.view(2), field("U", 20));
  EXPECT_EQ(names.view(3), field("", 20));
  EXPECT_EQ(cst.view(), field("sum.nc_cst", 80));
  ASSERT_TRUE(is_open(id));
  EXPECT_TRUE(writable(id));
  nc_close(id);
}

TEST_F(SummaryTest, ReadcdfReadsFourAxesAndOpensReadOnly) {
  const auto path = write_summary_file();
  int id = -1, ndim = -1, count = -1, ierr = -1;
  std::array<float, 4> lo{}, hi{};
  // Exactly as many fields as variables, the smallest list that is accepted for this file.
  TextFieldList names(3, 8);
  PaddedText<80> cst;
  nc::set_options(caller_option);
  readcdf(path.string(), id, lo, hi, ndim, names, count, cst.field(), ierr);
  EXPECT_EQ(ierr, 0);
  EXPECT_EQ(nc::get_options(), caller_option);
  EXPECT_EQ(ndim, 4);
  EXPECT_EQ(lo, (std::array<float, 4>{-180.0f, -90.0f, 1050.0f, 0.5f}));
  EXPECT_EQ(hi, (std::array<float, 4>{180.0f, 90.0f, 1050.0f, 7.0f}));
  EXPECT_EQ(count, 3);
  EXPECT_EQ(names.trimmed(1), "T");
  ASSERT_TRUE(is_open(id));
  // readcdf asks for no write access, so define mode is refused. The same probe succeeds after
  // opncdf in the test above.
  EXPECT_FALSE(writable(id));
  nc_close(id);
}

TEST_F(SummaryTest, FewerDomainAxesLeaveTheRestAloneAndPrintNothing) {
  const auto path = write_summary_file(2);
  int id = -1, ndim = -1, count = -1, ierr = -1;
  // Sentinels in all four slots show which ones readcdf writes: with a two-axis domain only the
  // first two may change.
  std::array<float, 4> lo{untouched, untouched, untouched, untouched}, hi = lo;
  TextFieldList names(3, 8);
  PaddedText<80> cst;
  ::testing::internal::CaptureStderr();
  readcdf(path.string(), id, lo, hi, ndim, names, count, cst.field(), ierr);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "") << "the missing \"domzmin\" is read with the option at 0";
  EXPECT_EQ(ierr, 0);
  EXPECT_EQ(ndim, 2);
  EXPECT_EQ(lo, (std::array<float, 4>{-180.0f, -90.0f, untouched, untouched}));
  EXPECT_EQ(hi, (std::array<float, 4>{180.0f, 90.0f, untouched, untouched}));
  nc_close(id);
}

TEST_F(SummaryTest, NoConstantsFileGivesZeroAndItsStatusWithTheFileOpen) {
  // Given "0" as constants name, crecdf leaves the file without that attribute, and the reader
  // then reports "0" as the name.
  const auto path = write_summary_file(4, "0");
  int id = -1, ndim = -1, count = -1, ierr = -1;
  std::array<float, 3> lo{}, hi{};
  TextFieldList names(3, 8);
  PaddedText<80> cst("previous");
  nc::set_options(caller_option);
  EXPECT_EQ(stdout_of([&] { opncdf(path.string(), id, lo, hi, ndim, names, count, cst.field(), ierr); }), "");
  // A non-zero status does not mean a closed file here: domain, count and names are all valid, and
  // the caller still has to close the handle.
  EXPECT_EQ(ierr, NC_ENOTATT);
  EXPECT_EQ(cst.view(), field("0", 80));
  EXPECT_EQ(ndim, 3);
  EXPECT_EQ(count, 3);
  EXPECT_EQ(nc::get_options(), caller_option);
  EXPECT_TRUE(is_open(id));
  nc_close(id);
}

TEST_F(SummaryTest, ConstantsNameIsCutAtEightyAndAtTheFieldLength) {
  const std::string long_name(100, 'c');
  const auto path = write_summary_file(1, long_name);
  // Two limits apply and the smaller wins. With 100 letters stored, a field of 80 gets 80, a field
  // of 10 gets 10, and a field of 90 gets 80 letters followed by 10 blanks.
  for (std::size_t length : {80u, 10u, 90u}) {
    int id = -1, ndim = -1, count = -1, ierr = -1;
    std::array<float, 3> lo{}, hi{};
    TextFieldList names(3, 8);
    // The '?' filling makes an unwritten tail visible, since the result must be padded to its full
    // length.
    std::string cst(length, '?');
    opncdf(path.string(), id, lo, hi, ndim, names, count, TextField(cst.data(), cst.size()), ierr);
    EXPECT_EQ(ierr, 0);
    EXPECT_EQ(cst, field(std::string(std::min<std::size_t>(length, 80), 'c'), length));
    nc_close(id);
  }
}

TEST_F(SummaryTest, AFileWithoutVariablesHasCountZero) {
  int id = -1, ierr = -1;
  // The same one-element array serves as lower and upper limit of a one-axis domain.
  const std::array<float, 1> b{3.0f};
  crecdf((dir_ / "bare.nc").string(), id, b, b, 1, "c", ierr);
  clscdf(id, ierr);
  int ndim = -1, count = -1;
  std::array<float, 3> lo{}, hi{};
  // A list without any field is enough when the file has no variable, so count 0 must not raise
  // the too-small error.
  TextFieldList names(0, 8);
  PaddedText<80> cst;
  opncdf((dir_ / "bare.nc").string(), id, lo, hi, ndim, names, count, cst.field(), ierr);
  EXPECT_EQ(ierr, 0);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(ndim, 1);
  EXPECT_EQ(lo[0], 3.0f);
  EXPECT_EQ(cst.trimmed(), "c");
  nc_close(id);
}

// One file that both routines must refuse: cdl is the source text given to ncgen, and ierr is the
// exact status expected.
struct RefusedFile {
  const char* name;
  const char* cdl;
  int ierr;
};

// Three files times two routines give six runs. The printed message names opncdf even when readcdf
// was called, so both share one expected text.
TEST_F(SummaryTest, FilesOutsideTheConventionAreRefusedAndClosed) {
  const RefusedFile cases[] = {
      {"integer and text variables", cdl_foreign_types, 1},
      {"domymin without domymax", cdl_domymin_only, NC_ENOTATT},
      {"a variable on five axes", cdl_five_axes, 1},
  };
  const std::string message =
      " ERROR: An error occurred while attempting to read the data file in subroutine opncdf.\n";
  for (const auto& c : cases) {
    const auto path = ncgen(dir_, "refused.nc", c.cdl);
    for (bool read_only : {false, true}) {
      int id = -1, ndim = -1, count = -1, ierr = -1;
      std::array<float, 4> lo{}, hi{};
      TextFieldList names(5, 8);
      PaddedText<80> cst;
      nc::set_options(caller_option);
      // Every call is let through; the opens and closes are counted.
      int opens = 0, closes = 0;
      // The injector lives for one turn of the inner loop, so each routine is counted from zero.
      // Adding the comparison result adds 1 for a match and 0 otherwise.
      nc::ScopedFailureInjector count_calls([&](nc::Op op, std::string_view) {
        opens += op == nc::Op::open;
        closes += op == nc::Op::close;
        return 0;
      });
      const std::string out = stdout_of([&] {
        if (read_only) {
          readcdf(path.string(), id, lo, hi, ndim, names, count, cst.field(), ierr);
        } else {
          // opncdf takes spans of three, so the four-element arrays shared with readcdf are
          // narrowed.
          opncdf(path.string(), id, std::span(lo).first<3>(), std::span(hi).first<3>(), ndim, names, count, cst.field(),
                 ierr);
        }
      });
      EXPECT_EQ(out, message) << c.name;
      EXPECT_EQ(ierr, c.ierr) << c.name;
      // The handle is overwritten with -1, so the test cannot ask whether the file is still open.
      // The close count below stands in for that question.
      EXPECT_EQ(id, -1) << c.name;
      EXPECT_EQ(nc::get_options(), caller_option) << c.name;
      // One open also for opncdf: its writable open succeeded, so a refused content must not start
      // the read-only attempt.
      EXPECT_EQ(opens, 1) << c.name;
      EXPECT_EQ(closes, 1) << "the file the routine opened is closed again: " << c.name;
    }
  }
}

TEST_F(SummaryTest, AFailedOpenClosesNothingOfTheCaller) {
  const auto other = write_summary_file();
  const int theirs = open_read_only(other);
  // The id goes in holding a valid handle of another file. A routine that closed whatever id held
  // on failure would close that file.
  int id = theirs, ndim = -1, count = -1, ierr = 0;
  std::array<float, 3> lo{}, hi{};
  TextFieldList names(3, 8);
  PaddedText<80> cst;
  nc::set_options(caller_option);
  EXPECT_EQ(
      stdout_of([&] { opncdf((dir_ / "missing.nc").string(), id, lo, hi, ndim, names, count, cst.field(), ierr); }),
      " ERROR: An error occurred while attempting to read the data file in subroutine opncdf.\n");
  EXPECT_NE(ierr, 0);
  EXPECT_EQ(id, -1);
  EXPECT_TRUE(is_open(theirs)) << "file_id held another open file; it must stay open";
  EXPECT_EQ(nc::get_options(), caller_option);
  nc_close(theirs);
}

TEST_F(SummaryTest, WhenTheWritableOpenFailsTheReadOnlyOneIsUsed) {
  const auto path = write_summary_file();
  int opens = 0;
  // Only the first open gets NC_EPERM. The && skips the increment for other operations, so opens
  // counts opens alone, and the second one returns 0 and goes through.
  nc::ScopedFailureInjector inject(
      [&](nc::Op op, std::string_view) { return op == nc::Op::open && ++opens == 1 ? NC_EPERM : 0; });
  int id = -1, ndim = -1, count = -1, ierr = -1;
  std::array<float, 3> lo{}, hi{};
  TextFieldList names(3, 8);
  PaddedText<80> cst;
  opncdf(path.string(), id, lo, hi, ndim, names, count, cst.field(), ierr);
  EXPECT_EQ(opens, 2);
  EXPECT_EQ(ierr, 0);
  EXPECT_EQ(count, 3);
  ASSERT_TRUE(is_open(id));
  // The fallback handle is read-only though ierr is 0, so a caller of opncdf cannot take write
  // access for granted.
  EXPECT_FALSE(writable(id));
  nc_close(id);
}

TEST_F(SummaryTest, TooFewNameFieldsLeaveTheFileOpenForASecondTry) {
  const auto path = write_summary_file();
  int id = -1, ndim = -1, count = -1, ierr = -1;
  std::array<float, 3> lo{untouched, untouched, untouched}, hi = lo;
  // Two fields for three names: one too few.
  TextFieldList names(2, 8);
  PaddedText<80> cst("previous");
  nc::set_options(caller_option);
  EXPECT_EQ(stdout_of([&] { opncdf(path.string(), id, lo, hi, ndim, names, count, cst.field(), ierr); }),
            " *ERROR*: caller array too small in opncdf\n");
  EXPECT_EQ(ierr, 11);
  // count still reports the number of fields needed, so a caller can close the file, enlarge the
  // list to 3 and try again.
  EXPECT_EQ(count, 3);
  // No name is delivered, not even the two that would have fitted, and domain and constants name
  // keep their previous contents.
  EXPECT_EQ(names.view(0), field("", 8));
  EXPECT_EQ(names.view(1), field("", 8));
  EXPECT_EQ(lo[0], untouched);
  EXPECT_EQ(cst.trimmed(), "previous");
  EXPECT_EQ(nc::get_options(), caller_option);
  EXPECT_TRUE(is_open(id));
  nc_close(id);
}

TEST_F(SummaryTest, NamesAreCutAtTheFieldLength) {
  const auto path = dir_ / "long.nc";
  int id = -1, ierr = -1;
  // Empty limits with zero axes give a file without a domain.
  crecdf(path.string(), id, {}, {}, 0, "0", ierr);
  const std::array<int, 4> dims{2, 1, 1, 0};
  const std::array<float, 4> z{};
  putdef(id, "A_rather_long_variable_name", 3, 0.0f, dims, z, z, z, ierr);
  ASSERT_EQ(ierr, 0);
  clscdf(id, ierr);
  int ndim = -1, count = -1;
  std::array<float, 3> lo{}, hi{};
  TextFieldList names(1, 10);
  PaddedText<80> cst;
  opncdf(path.string(), id, lo, hi, ndim, names, count, cst.field(), ierr);
  EXPECT_EQ(count, 1);
  // Ten characters fill the field completely, with no room kept for a terminator or a blank.
  EXPECT_EQ(names.view(0), "A_rather_l");
  nc_close(id);
}

}  // namespace
}  // namespace tonguescan
