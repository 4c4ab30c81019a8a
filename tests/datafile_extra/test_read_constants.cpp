// The constants readers and the start-date writer: getcfn, getgrid,
// getdattyp, getpole, getmc2grid, getstart, putstart.
#include <gtest/gtest.h>
#include <netcdf.h>

#include <array>
#include <string>

#include "datafile/lifecycle.hpp"
#include "datafile/options.hpp"
#include "datafile/read_support.hpp"
#include "datafile/wricst.hpp"
#include "datafile_extra/getcfn.hpp"
#include "datafile_extra/getdattyp.hpp"
#include "datafile_extra/getgrid.hpp"
#include "datafile_extra/getmc2grid.hpp"
#include "datafile_extra/getpole.hpp"
#include "datafile_extra/getstart.hpp"
#include "datafile_extra/putstart.hpp"

namespace tonguescan {
namespace {

using namespace testing;

// Drives the constants readers and the start-date writer against small netCDF files made in the
// test's own directory, some through wricst or crecdf, others from CDL text through ncgen. The
// usual path is to write a file, open it, set the netCDF option, call the routine with stdout
// captured, and compare values, error code, printed text and option. The option is shared by the
// whole process, so tests that check it set it after opening the file. Readers leave the file open
// even on failure, whereas a failed putstart closes it, which decides whether the test still calls
// nc_close.
class ConstantsTest : public DataFileTest {
 protected:
  // The constants file of the grid output (1.5 degrees, whole globe, pole
  // 0 / 90), with a start date of its own.
  std::filesystem::path write_grid_constants(const std::array<int, 5>& start = {1999, 12, 31, 23, 59}) {
    const auto path = dir_ / "grid.nc_cst";
    // Angles are in thousandths of a degree: 1500 is read back as 1.5 and the final 90000 as a
    // pole latitude of 90. With 241 by 121 points the steps span 240 * 1.5 = 360 and 120 * 1.5 =
    // 180 degrees. The 7 at index 9 is what getdattyp returns.
    const std::array<int, 14> record{241, 121, 90000, -180000, -90000, 180000, 1500, 1500, 1, 7, 0, 0, 0, 90000};
    const std::array<float, 1> zero{0.0f};
    wricst(path.string(), record, zero, zero, zero, zero, start);
    return path;
  }
};

TEST_F(ConstantsTest, SingleValueReadersReturnTheStoredConstantsAndLeaveTheOptionAlone) {
  int id = open_read_only(write_grid_constants());
  nc::set_options(caller_option);
  // The pole starts at -1 because its stored longitude is 0; starting at 0 would hide a reader
  // that never wrote its argument.
  float dellon = 0, dellat = 0, pollon = -1, pollat = -1;
  int dattyp = -1, ierr = -1;
  std::string out = stdout_of([&] {
    getgrid(id, dellon, dellat, ierr);
    EXPECT_EQ(ierr, 0);
    getpole(id, pollon, pollat, ierr);
    EXPECT_EQ(ierr, 0);
    getdattyp(id, dattyp, ierr);
    EXPECT_EQ(ierr, 0);
  });
  EXPECT_EQ(out, "");
  EXPECT_EQ(dellon, 1.5f);
  EXPECT_EQ(dellat, 1.5f);
  EXPECT_EQ(pollon, 0.0f);
  EXPECT_EQ(pollat, 90.0f);
  EXPECT_EQ(dattyp, 7);
  EXPECT_EQ(nc::get_options(), caller_option);
  EXPECT_TRUE(is_open(id));
  nc_close(id);
}

TEST_F(ConstantsTest, ReadersLookEveryNameUpBeforeReadingAny) {
  // Only "dellon" and "pollon" are there: nothing may be read.
  const auto path = ncgen(dir_, "half_cst",
                          "netcdf half {\nvariables:\n\tfloat dellon ;\n\tfloat pollon ;\ndata:\n dellon = 2 ;\n"
                          " pollon = 3 ;\n}\n");
  int id = open_read_only(path);
  // With neither the fatal nor the verbose bit set, a failed look-up comes back as a plain error
  // code, with nothing printed and the process still running.
  nc::set_options(0);
  float a = untouched, b = untouched;
  int ierr = 0;
  EXPECT_EQ(stdout_of([&] { getgrid(id, a, b, ierr); }), "");
  EXPECT_EQ(ierr, NC_ENOTVAR);
  // The stored dellon is 2, so a reader that fetched each value as soon as its name was found
  // would have changed this one before failing on dellat.
  EXPECT_EQ(a, untouched);
  EXPECT_EQ(b, untouched);
  getpole(id, a, b, ierr);
  EXPECT_EQ(ierr, NC_ENOTVAR);
  EXPECT_EQ(a, untouched);
  int dattyp = 5;
  // This name is absent altogether; the caller's 5 must survive, so callers can keep a default in
  // the argument.
  getdattyp(id, dattyp, ierr);
  EXPECT_EQ(ierr, NC_ENOTVAR);
  EXPECT_EQ(dattyp, 5);
  EXPECT_EQ(nc::get_options(), 0);
  EXPECT_TRUE(is_open(id));
  nc_close(id);
}

TEST_F(ConstantsTest, ReadersUnderTheFatalOptionEndTheProcessOnAMissingName) {
  const auto path = ncgen(dir_, "empty_cst", "netcdf empty {\n}\n");
  // The statement runs in a child process, which the fatal bit ends with status 2 at the first
  // missing name. The pattern is matched against the child's stderr, where the verbose bit puts
  // the library's message. The option is set after the open so that it governs only the look-ups.
  EXPECT_EXIT(
      {
        int id = open_read_only(path);
        nc::set_options(nc::fatal | nc::verbose);
        float a = 0;
        float b = 0;
        int ierr = 0;
        getgrid(id, a, b, ierr);
      },
      ::testing::ExitedWithCode(2), "nc_inq_varid \"dellon\"");
}

TEST_F(ConstantsTest, Getmc2gridDeliversFloatsWhateverTheStoredType) {
  const auto path = ncgen(dir_, "mc2_cst", cdl_mc2);
  int id = open_read_only(path);
  float v[6] = {untouched, untouched, untouched, untouched, untouched, untouched};
  int ierr = -1;
  nc::set_options(caller_option);
  getmc2grid(id, v[0], v[1], v[2], v[3], v[4], v[5], ierr);
  EXPECT_EQ(ierr, 0);
  EXPECT_EQ(v[0], 0.1f) << "a double is rounded to the nearest float";
  EXPECT_EQ(v[1], -7.0f);
  EXPECT_EQ(v[2], 2.5f);
  EXPECT_EQ(v[3], 1.0f);
  EXPECT_EQ(v[4], 60.25f);
  EXPECT_EQ(v[5], -10.5f);
  EXPECT_EQ(nc::get_options(), caller_option);
  nc_close(id);

  id = open_read_only(ncgen(dir_, "mc2b_cst", cdl_mc2_without_shem));
  float w[6] = {untouched, untouched, untouched, untouched, untouched, untouched};
  nc::set_options(0);
  // ierr still holds 0 from the successful call above, so the error code seen next can only come
  // from this call.
  getmc2grid(id, w[0], w[1], w[2], w[3], w[4], w[5], ierr);
  EXPECT_EQ(ierr, NC_ENOTVAR);
  for (float x : w) EXPECT_EQ(x, untouched) << "no value is read before every name is found";
  nc_close(id);
}

TEST_F(ConstantsTest, GetcfnReadsTheConstantsNameOfADataFile) {
  // At most 80 characters of the stored name come back, cut or blank-padded to the caller's field.
  // A name of 120 characters read into a field of 100 gives 80 characters and 20 blanks, while
  // "grid.nc_cst" in a field of 4 gives "grid".
  struct Case {
    std::string stored;
    std::size_t field_length;
    std::string expected;
  } cases[] = {
      {"grid.nc_cst", 80, field("grid.nc_cst", 80)},
      {std::string(120, 'n'), 80, std::string(80, 'n')},
      {std::string(120, 'n'), 100, field(std::string(80, 'n'), 100)},
      {"grid.nc_cst", 4, "grid"},
  };
  // Each pass creates d.nc afresh under the same name, so the file has to be closed at the end of
  // the pass.
  for (const auto& c : cases) {
    int id = -1, ierr = -1;
    crecdf((dir_ / "d.nc").string(), id, {}, {}, 0, c.stored, ierr);
    ASSERT_EQ(ierr, 0);
    // Filling with '?' makes padding that getcfn failed to write visible in the comparison; the
    // field refers to this string's own characters.
    std::string name(c.field_length, '?');
    nc::set_options(caller_option);
    EXPECT_EQ(stdout_of([&] { getcfn(id, TextField(name.data(), name.size()), ierr); }), "");
    EXPECT_EQ(ierr, 0);
    EXPECT_EQ(name, c.expected);
    EXPECT_EQ(nc::get_options(), caller_option);
    clscdf(id, ierr);
  }
}

TEST_F(ConstantsTest, GetcfnOfAFileWithoutConstantsFileFails) {
  int id = -1, ierr = -1;
  // A constants name of "0" makes crecdf store no such name, which is what lets getcfn fail with
  // NC_ENOTATT below.
  crecdf((dir_ / "d.nc").string(), id, {}, {}, 0, "0", ierr);
  PaddedText<80> name("keep");
  nc::set_options(0);
  // The line appears although the option is 0: it is getcfn's own report, not one governed by the
  // verbose bit.
  EXPECT_EQ(stdout_of([&] { getcfn(id, name.field(), ierr); }), " error in SR getcfn\n");
  EXPECT_EQ(ierr, NC_ENOTATT);
  EXPECT_EQ(name.trimmed(), "keep");
  EXPECT_EQ(nc::get_options(), 0);
  EXPECT_TRUE(is_open(id));
  clscdf(id, ierr);
}

TEST_F(ConstantsTest, GetstartReadsTheFiveValuesOfAConstantsFile) {
  int id = open_read_only(write_grid_constants());
  std::array<int, 5> start{-1, -1, -1, -1, -1};
  int ierr = -1;
  nc::set_options(caller_option);
  EXPECT_EQ(stdout_of([&] { getstart(id, start, ierr); }), "");
  EXPECT_EQ(ierr, 0);
  EXPECT_EQ(start, (std::array<int, 5>{1999, 12, 31, 23, 59}));
  EXPECT_EQ(nc::get_options(), caller_option);
  nc_close(id);
}

// A file lacking only "starts" is still valid: the fifth value becomes 0 and ierr is 0. Since the
// array begins at -1, that 0 must have been written by getstart.
TEST_F(ConstantsTest, GetstartWithoutStartsGivesZeroSeconds) {
  int id = open_read_only(ncgen(dir_, "nostarts_cst", cdl_start_without_starts));
  std::array<int, 5> start{-1, -1, -1, -1, -1};
  int ierr = -1;
  EXPECT_EQ(stdout_of([&] { getstart(id, start, ierr); }), "");
  EXPECT_EQ(ierr, 0);
  EXPECT_EQ(start, (std::array<int, 5>{1999, 12, 31, 18, 0}));
  nc_close(id);
}

TEST_F(ConstantsTest, GetstartFailures) {
  {
    int id = open_read_only(ncgen(dir_, "nostarty_cst", cdl_start_without_starty));
    std::array<int, 5> start{-1, -1, -1, -1, -1};
    int ierr = 0;
    nc::set_options(caller_option);
    // A missing name fails before any value is read and prints nothing, unlike the failed read in
    // the next block.
    EXPECT_EQ(stdout_of([&] { getstart(id, start, ierr); }), "");
    EXPECT_EQ(ierr, NC_ENOTVAR);
    EXPECT_EQ(start, (std::array<int, 5>{-1, -1, -1, -1, -1}));
    EXPECT_EQ(nc::get_options(), caller_option);
    EXPECT_TRUE(is_open(id));
    nc_close(id);
  }
  {
    int id = open_read_only(ncgen(dir_, "textstartd_cst", cdl_start_text_startd));
    std::array<int, 5> start{-1, -1, -1, -1, -1};
    int ierr = 0;
    nc::set_options(caller_option);
    EXPECT_EQ(stdout_of([&] { getstart(id, start, ierr); }),
              " ERROR: An error occurred while attempting to read the starting-time in subroutine putstart.\n");
    EXPECT_EQ(ierr, NC_ECHAR);
    // Values are fetched one by one in order, so year and month are already delivered when the
    // text-typed startd fails with NC_ECHAR. After an error the array may therefore be partly
    // filled.
    EXPECT_EQ(start, (std::array<int, 5>{2001, 2, -1, -1, -1}));
    EXPECT_EQ(nc::get_options(), caller_option);
    EXPECT_TRUE(is_open(id));
    nc_close(id);
  }
}

TEST_F(ConstantsTest, PutstartThenGetstartRoundTripsAndNcdumpAgrees) {
  const auto path = dir_ / "d.nc";
  int id = -1, ierr = -1;
  crecdf(path.string(), id, {}, {}, 0, "0", ierr);
  // The negative last value shows that the sign is stored and no range is enforced on it.
  const std::array<int, 5> start{2010, 7, 14, 6, -30};
  nc::set_options(caller_option);
  EXPECT_EQ(stdout_of([&] { putstart(id, start, ierr); }), "");
  EXPECT_EQ(ierr, 0);
  EXPECT_EQ(nc::get_options(), caller_option);
  std::array<int, 5> back{};
  // Reading through the same id works only because putstart has left define mode again; a classic
  // netCDF file refuses data reads in that mode.
  getstart(id, back, ierr);
  EXPECT_EQ(ierr, 0);
  EXPECT_EQ(back, start);
  // The file is closed before ncdump opens it, so that the dump sees everything written.
  clscdf(id, ierr);
  EXPECT_EQ(ncdump("", path),
            "netcdf d {\nvariables:\n\tint starty ;\n\tint startm ;\n\tint startd ;\n\tint starth ;\n"
            "\tint starts ;\ndata:\n\n starty = 2010 ;\n\n startm = 7 ;\n\n startd = 14 ;\n\n starth = 6 ;\n\n"
            " starts = -30 ;\n}\n");
}

// The file already has a starty, so defining it again gives NC_ENAMEINUSE. putstart then closes
// the file itself, hence no nc_close here, and the stored year stays 1999 rather than becoming 1.
TEST_F(ConstantsTest, PutstartIntoAConstantsFileFailsAndClosesIt) {
  const auto path = write_grid_constants();
  int id = open_writable(path);
  const std::array<int, 5> start{1, 2, 3, 4, 5};
  int ierr = 0;
  nc::set_options(caller_option);
  EXPECT_EQ(stdout_of([&] { putstart(id, start, ierr); }),
            " ERROR: An error occurred while attempting to write the starting-time in subroutine putstart.\n");
  EXPECT_EQ(ierr, NC_ENAMEINUSE);
  EXPECT_FALSE(is_open(id));
  EXPECT_EQ(nc::get_options(), caller_option);
  EXPECT_EQ(ncdump_values(path, "starty"), std::vector<std::string>{"1999"});
}

TEST_F(ConstantsTest, PutstartOnAReadOnlyFileFailsAtTheRedefine) {
  const auto path = ncgen(dir_, "ro.nc", "netcdf ro {\n}\n");
  int id = open_read_only(path);
  const std::array<int, 5> start{1, 2, 3, 4, 5};
  int ierr = 0;
  // Only part of the message is compared; the error code below tells that the refusal is one of
  // permission.
  EXPECT_NE(stdout_of([&] { putstart(id, start, ierr); }).find("write the starting-time"), std::string::npos);
  EXPECT_EQ(ierr, NC_EPERM);
  EXPECT_FALSE(is_open(id));
}

}  // namespace
}  // namespace tonguescan
