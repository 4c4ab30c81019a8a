// Variable definition (putdef) and inquiry (getdef).
#include <gtest/gtest.h>
#include <netcdf.h>

#include <array>
#include <string>

#include "datafile/detail/nc_ops.hpp"
#include "datafile/getdef.hpp"
#include "datafile/lifecycle.hpp"
#include "datafile/putdat.hpp"
#include "datafile/putdef.hpp"
#include "datafile/testing/failure_injector.hpp"
#include "write_support.hpp"

namespace tonguescan {
namespace {

using testing::ncdump;
using testing::ncgen;

// Tests defining variables with putdef and asking for their definition with getdef. The fixture's
// helpers create a file, define variables with the fixed limits below and close it; the tests then
// compare the ncdump header or the values getdef returns. The main rule under test is who owns the
// file after a failure: both routines print a message and close it, except when only the final
// flush in putdef fails, which is silent and leaves it open. Both also restore the caller's error
// option, so is_closed, which changes that option, must come after such checks.
constexpr std::array<float, 4> kMin{-180.0f, -90.0f, 1050.0f, 0.0f};
constexpr std::array<float, 4> kMax{180.0f, 90.0f, 1050.0f, 0.0f};
// Three different values, so that an offset stored under the wrong axis is noticed.
constexpr std::array<float, 4> kStag{0.0f, 0.5f, -0.5f, 0.0f};

class Definitions : public testing::DataFileTestInDir {
 protected:
  // Zero axes and the constants name "0" give a file without attributes or dimensions of its own,
  // so the dumps below show only what putdef added.
  int create(const std::string& name) {
    int id = -1, ierr = -1;
    crecdf(name, id, {}, {}, 0, "0", ierr);
    EXPECT_EQ(ierr, 0);
    return id;
  }
  // Every variable gets the same limits, offsets and missing value, so the tests differ only in
  // name, axis count and sizes.
  static void define(int id, const std::string& var, int ndim, std::array<int, 4> sizes, int expected_ierr = 0) {
    int ierr = -1;
    putdef(id, var, ndim, -999.99f, sizes, kMin, kMax, kStag, ierr);
    EXPECT_EQ(ierr, expected_ierr) << var;
  }
  static void close(int id) {
    int ierr = -1;
    clscdf(id, ierr);
    EXPECT_EQ(ierr, 0);
  }
  // Whether the routine under test has closed the file.
  static bool is_closed(int id) {
    // The option is cleared because asking about a closed handle is an error, which under the
    // fatal option would end the test process. The option stays at 0 afterwards.
    nc::set_options(0);
    int ndims = 0, nvars = 0, ngatts = 0;
    nc::DimNum unlim{};
    // Only NC_EBADID counts as closed; another error would still mean that the handle is known.
    return nc::inq(id, ndims, nvars, ngatts, unlim) == NC_EBADID;
  }
};

TEST_F(Definitions, FourAxisVariableInANewFileGetsTimeAxisAndTenAttributes) {
  int id = create("f");
  // The blanks after the name are dropped. The fourth size, 99, has no effect: the time axis is
  // created as unlimited and holds no record yet.
  define(id, "STREAMER        ", 4, {241, 121, 1, 99});
  close(id);
  // Axes are listed slowest first, so sizes given as x, y, z appear as time, z, y, x. Ten
  // attributes result from three for each of three axes plus missing_data; the fourth limits and
  // offset are not stored.
  EXPECT_EQ(ncdump("-h", "f"),
            "netcdf f {\n"
            "dimensions:\n"
            "\tdimx_STREAMER = 241 ;\n"
            "\tdimy_STREAMER = 121 ;\n"
            "\tdimz_STREAMER = 1 ;\n"
            "\ttime = UNLIMITED ; // (0 currently)\n"
            "variables:\n"
            "\tfloat time(time) ;\n"
            "\tfloat STREAMER(time, dimz_STREAMER, dimy_STREAMER, dimx_STREAMER) ;\n"
            "\t\tSTREAMER:xmin = -180.f ;\n"
            "\t\tSTREAMER:xmax = 180.f ;\n"
            "\t\tSTREAMER:xstag = 0.f ;\n"
            "\t\tSTREAMER:ymin = -90.f ;\n"
            "\t\tSTREAMER:ymax = 90.f ;\n"
            "\t\tSTREAMER:ystag = 0.5f ;\n"
            "\t\tSTREAMER:zmin = 1050.f ;\n"
            "\t\tSTREAMER:zmax = 1050.f ;\n"
            "\t\tSTREAMER:zstag = -0.5f ;\n"
            "\t\tSTREAMER:missing_data = -999.99f ;\n"
            "}\n");
}

TEST_F(Definitions, DimensionsAreSharedByLetterAndLength) {
  int id = create("f");
  define(id, "A", 4, {5, 4, 3, 0});
  define(id, "B", 4, {5, 4, 3, 0});  // reuses all three and the time axis
  define(id, "C", 4, {6, 4, 3, 0});  // its own x, the y and z of A
  // All three lengths are 2, but a dimension is reused only for the same axis letter, so x, y and
  // z still get one each. With three axes no time dimension is attached.
  define(id, "D", 3, {2, 2, 2, 0});  // equal lengths, still three dimensions
  close(id);
  EXPECT_EQ(ncdump("-h", "f"),
            "netcdf f {\n"
            "dimensions:\n"
            "\tdimx_A = 5 ;\n\tdimy_A = 4 ;\n\tdimz_A = 3 ;\n"
            "\ttime = UNLIMITED ; // (0 currently)\n"
            "\tdimx_C = 6 ;\n"
            "\tdimx_D = 2 ;\n\tdimy_D = 2 ;\n\tdimz_D = 2 ;\n"
            "variables:\n"
            "\tfloat time(time) ;\n"
            "\tfloat A(time, dimz_A, dimy_A, dimx_A) ;\n"
            "\t\tA:xmin = -180.f ;\n\t\tA:xmax = 180.f ;\n\t\tA:xstag = 0.f ;\n"
            "\t\tA:ymin = -90.f ;\n\t\tA:ymax = 90.f ;\n\t\tA:ystag = 0.5f ;\n"
            "\t\tA:zmin = 1050.f ;\n\t\tA:zmax = 1050.f ;\n\t\tA:zstag = -0.5f ;\n"
            "\t\tA:missing_data = -999.99f ;\n"
            "\tfloat B(time, dimz_A, dimy_A, dimx_A) ;\n"
            "\t\tB:xmin = -180.f ;\n\t\tB:xmax = 180.f ;\n\t\tB:xstag = 0.f ;\n"
            "\t\tB:ymin = -90.f ;\n\t\tB:ymax = 90.f ;\n\t\tB:ystag = 0.5f ;\n"
            "\t\tB:zmin = 1050.f ;\n\t\tB:zmax = 1050.f ;\n\t\tB:zstag = -0.5f ;\n"
            "\t\tB:missing_data = -999.99f ;\n"
            "\tfloat C(time, dimz_A, dimy_A, dimx_C) ;\n"
            "\t\tC:xmin = -180.f ;\n\t\tC:xmax = 180.f ;\n\t\tC:xstag = 0.f ;\n"
            "\t\tC:ymin = -90.f ;\n\t\tC:ymax = 90.f ;\n\t\tC:ystag = 0.5f ;\n"
            "\t\tC:zmin = 1050.f ;\n\t\tC:zmax = 1050.f ;\n\t\tC:zstag = -0.5f ;\n"
            "\t\tC:missing_data = -999.99f ;\n"
            "\tfloat D(dimz_D, dimy_D, dimx_D) ;\n"
            "\t\tD:xmin = -180.f ;\n\t\tD:xmax = 180.f ;\n\t\tD:xstag = 0.f ;\n"
            "\t\tD:ymin = -90.f ;\n\t\tD:ymax = 90.f ;\n\t\tD:ystag = 0.5f ;\n"
            "\t\tD:zmin = 1050.f ;\n\t\tD:zmax = 1050.f ;\n\t\tD:zstag = -0.5f ;\n"
            "\t\tD:missing_data = -999.99f ;\n"
            "}\n");
}

TEST_F(Definitions, ScalarAndOneAxisVariables) {
  int id = create("f");
  // With no axes the sizes are ignored and missing_data is the only attribute.
  define(id, "S", 0, {0, 0, 0, 0});
  // Attributes are written only for axes that exist, so L has the x group and nothing for y or z.
  define(id, "L", 1, {7, 0, 0, 0});
  close(id);
  EXPECT_EQ(ncdump("-h", "f"),
            "netcdf f {\n"
            "dimensions:\n"
            "\tdimx_L = 7 ;\n"
            "variables:\n"
            "\tfloat S ;\n"
            "\t\tS:missing_data = -999.99f ;\n"
            "\tfloat L(dimx_L) ;\n"
            "\t\tL:xmin = -180.f ;\n\t\tL:xmax = 180.f ;\n\t\tL:xstag = 0.f ;\n"
            "\t\tL:missing_data = -999.99f ;\n"
            "}\n");
}

TEST_F(Definitions, LongNamesAreCutAtTwentyInDimensionsOnly) {
  int id = create("f");
  // The name has 22 letters. A dimension name is cut at 20 characters in total: "dimx_" takes
  // five, which leaves the fifteen letters A to O. The variable keeps its full name.
  define(id, "ABCDEFGHIJKLMNOPQRSTUV", 2, {3, 2, 0, 0});
  close(id);
  const std::string cdl = ncdump("-h", "f");
  EXPECT_NE(cdl.find("\tdimx_ABCDEFGHIJKLMNO = 3 ;\n\tdimy_ABCDEFGHIJKLMNO = 2 ;\n"), std::string::npos) << cdl;
  EXPECT_NE(cdl.find("\tfloat ABCDEFGHIJKLMNOPQRSTUV(dimy_ABCDEFGHIJKLMNO, dimx_ABCDEFGHIJKLMNO) ;\n"),
            std::string::npos)
      << cdl;
}

// The message must match exactly, because too many axes has a text of its own while the other
// failures share one.
struct PutdefFailure {
  const char* what;
  int ndim;
  const char* message;
};

TEST_F(Definitions, FailuresPrintTheirMessageAndCloseTheFile) {
  const PutdefFailure cases[] = {
      {"five axes", 5, " *ERROR*: When calling putcdf, the number of variable dimensions must be less or equal 4.\n"},
      {"name in use", 4, " *ERROR*: An error occurred while attempting to write the data file in subroutine putcdf.\n"},
      {"negative axes", -1,
       " *ERROR*: An error occurred while attempting to write the data file in subroutine putcdf.\n"},
  };
  for (const auto& c : cases) {
    // The same file is created again in each turn, after the failing putdef of the turn before has
    // closed it.
    int id = create("f");
    // Puts "V" in the file, so that the second definition with four axes collides with it.
    define(id, "V", 4, {2, 2, 1, 0});
    // Set to fatal so that the test process survives only if putdef suspends the option while it
    // works.
    nc::set_options(nc::fatal);  // the caller's value, restored before the close
    int ierr = 0;
    ::testing::internal::CaptureStdout();
    putdef(id, "V", c.ndim, 0.0f, std::array<int, 4>{2, 2, 1, 0}, kMin, kMax, kStag, ierr);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), c.message) << c.what;
    EXPECT_EQ(nc::get_options(), nc::fatal) << c.what;
    // Status 10 belongs to the axis limit alone; for the other cases only a non-zero status is
    // required.
    if (c.ndim == 5) {
      EXPECT_EQ(ierr, 10);
    } else {
      EXPECT_NE(ierr, 0) << c.what;
    }
    EXPECT_TRUE(is_closed(id)) << c.what;
    // is_closed left the option at 0, so both bits are set again before the next turn creates its
    // file.
    nc::set_options(nc::fatal | nc::verbose);
  }
}

TEST_F(Definitions, FourAxesInAFileOfFourDimensionsWithoutTimeFail) {
  // The file already has four dimensions, none of them called time, and a variable. In an empty
  // file putdef would have added the time axis itself; here it must give up.
  const auto path = ncgen(dir_, "notime",
                          "netcdf notime {\ndimensions:\n a = 1 ;\n b = 2 ;\n c = 3 ;\n d = 4 ;\n"
                          "variables:\n float q(a) ;\n}\n");
  int id = -1, ierr = -1;
  cdfwopn(path.string(), id, ierr);
  ASSERT_EQ(ierr, 0);
  ::testing::internal::CaptureStdout();
  putdef(id, "V", 4, 0.0f, std::array<int, 4>{2, 2, 1, 0}, kMin, kMax, kStag, ierr);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(),
            " *ERROR*: An error occurred while attempting to write the data file in subroutine putcdf.\n");
  EXPECT_NE(ierr, 0);
  // The file is closed even though it was opened by cdfwopn and existed before the test.
  EXPECT_TRUE(is_closed(id));
}

TEST_F(Definitions, TheDimensionTableHasNoCap) {
  // The reusable dimension is number 1031: a table cut at 1024 entries would
  // not see it and make "dimx_B".
  std::string cdl = "netcdf many {\ndimensions:\n";
  // The 1030 fillers of length 1 come first, which makes dimx_A the last entry of the table.
  for (int k = 1; k <= 1030; ++k) cdl += " d" + std::to_string(k) + " = 1 ;\n";
  cdl += " dimx_A = 7 ;\n}\n";
  const auto path = ncgen(dir_, "many", cdl);
  int id = -1, ierr = -1;
  cdfwopn(path.string(), id, ierr);
  ASSERT_EQ(ierr, 0);
  // Letter x and length 7 match dimx_A, so no dimension may be added for B.
  define(id, "B", 1, {7, 0, 0, 0});
  close(id);
  const std::string out = ncdump("-h", path);
  EXPECT_NE(out.find("\tfloat B(dimx_A) ;\n"), std::string::npos);
  EXPECT_EQ(out.find("dimx_B"), std::string::npos);
}

TEST_F(Definitions, FailedFlushIsReturnedWithoutMessageAndTheFileStaysOpen) {
  int id = create("f");
  // Only the sync call is made to fail. The definition before it goes through, which separates
  // this case from the failures that close the file.
  nc::ScopedFailureInjector inject([](nc::Op op, std::string_view) { return op == nc::Op::sync ? NC_EIO : 0; });
  nc::set_options(nc::verbose);
  int ierr = 0;
  ::testing::internal::CaptureStdout();
  putdef(id, "V", 2, 0.0f, std::array<int, 4>{2, 2, 0, 0}, kMin, kMax, kStag, ierr);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(ierr, NC_EIO);
  // The handle is still valid, so the caller remains responsible for closing it, as the next line
  // does.
  EXPECT_FALSE(is_closed(id));
  close(id);
}

TEST_F(Definitions, GetdefReturnsWhatPutdefStoredAndTheTimesWritten) {
  int id = create("f");
  define(id, "T", 4, {3, 2, 2, 0});
  nc::set_options(nc::fatal);
  int ndim = 0, ierr = -1;
  float missing = 0.0f;
  // The -1 filling shows that all four sizes are really set, including the 0 for a time axis
  // without records.
  std::array<int, 4> sizes{-1, -1, -1, -1};
  std::array<float, 4> lo{}, hi{}, stag{};
  // Called right after putdef on the same handle, with no reopening in between; the padded name
  // must still be found.
  getdef(id, "T   ", ndim, missing, sizes, lo, hi, stag, ierr);
  EXPECT_EQ(ierr, 0);
  EXPECT_EQ(nc::get_options(), nc::fatal);
  EXPECT_EQ(ndim, 4);
  EXPECT_EQ(sizes, (std::array<int, 4>{3, 2, 2, 0}));
  EXPECT_EQ(missing, -999.99f);
  EXPECT_EQ(lo, (std::array<float, 4>{-180.0f, -90.0f, 1050.0f, 0.0f}));
  EXPECT_EQ(hi, (std::array<float, 4>{180.0f, 90.0f, 1050.0f, 0.0f}));
  EXPECT_EQ(stag, (std::array<float, 4>{0.0f, 0.5f, -0.5f, 0.0f}));

  // Twelve values are one complete time of T: 3 times 2 times 2.
  const std::array<float, 12> field{};
  putdat(id, "T", 1.0f, 0, field, ierr);
  putdat(id, "T", 2.0f, 0, field, ierr);
  getdef(id, "T", ndim, missing, sizes, lo, hi, stag, ierr);
  // The fourth size is the current number of stored times. The two putdat calls used different
  // times, 1 and 2, so each added a record.
  EXPECT_EQ(sizes[3], 2);
  close(id);
}

TEST_F(Definitions, GetdefOfFewerAxesLeavesTheRestAlone) {
  int id = create("f");
  define(id, "P", 2, {3, 4, 0, 0});
  int ndim = 0, ierr = -1;
  float missing = 0.0f;
  std::array<int, 4> sizes{-1, -1, -1, -1};
  // The nines mark slots getdef must not touch. For two axes only the first two limits change.
  std::array<float, 4> lo{9, 9, 9, 9}, hi{9, 9, 9, 9}, stag{9, 9, 9, 9};
  getdef(id, "P", ndim, missing, sizes, lo, hi, stag, ierr);
  EXPECT_EQ(ierr, 0);
  EXPECT_EQ(ndim, 2);
  // A variable without a time axis reports no fourth size, so the -1 stays, unlike the 0 of an
  // empty time axis.
  EXPECT_EQ(sizes, (std::array<int, 4>{3, 4, -1, -1}));
  EXPECT_EQ(lo, (std::array<float, 4>{-180.0f, -90.0f, 9, 9}));
  close(id);
}

struct GetdefFailure {
  const char* var;
  const char* message;
  int ierr;  // 0: any non-zero status
};

TEST_F(Definitions, GetdefFailuresPrintTheirMessageAndCloseTheFile) {
  const auto path = ncgen(dir_, "odd",
                          "netcdf odd {\ndimensions:\n a = 1 ;\n b = 1 ;\n c = 1 ;\n d = 1 ;\n e = 1 ;\n"
                          "variables:\n"
                          " int I(a) ;\n  I:xmin = 0.f ; I:xmax = 0.f ; I:xstag = 0.f ; I:missing_data = 0.f ;\n"
                          " char C(a) ;\n"
                          " float NOZSTAG(c, b, a) ;\n"
                          "  NOZSTAG:xmin = 0.f ; NOZSTAG:xmax = 0.f ; NOZSTAG:xstag = 0.f ;\n"
                          "  NOZSTAG:ymin = 0.f ; NOZSTAG:ymax = 0.f ; NOZSTAG:ystag = 0.f ;\n"
                          "  NOZSTAG:zmin = 0.f ; NOZSTAG:zmax = 0.f ; NOZSTAG:missing_data = 0.f ;\n"
                          " float FIVE(e, d, c, b, a) ;\n"
                          " float TXT(a) ;\n  TXT:xmin = \"x\" ;\n"
                          "}\n");
  const char* read = " *ERROR*: An error occurred while attempting to read the data file in subroutine getcdf.\n";
  const GetdefFailure cases[] = {
      {"I", read, 1},
      {"C", read, 1},
      {"NOZSTAG", read, NC_ENOTATT},
      {"TXT", read, NC_ECHAR},
      {"FIVE", " *ERROR*: When calling getcdf, the number of variable dimensions must be less or equal 4.\n", 1},
      {"NONE", " *ERROR*: The selected variable could not be found in the file by getcdf.\n", NC_ENOTVAR},
  };
  for (const auto& c : cases) {
    int id = -1, ierr = -1;
    // Opened anew for each case, because getdef closes the file when it fails.
    cdfopn(path.string(), id, ierr);
    ASSERT_EQ(ierr, 0);
    // The failing lookups inside getdef must come back as a status and not end the process,
    // although the caller's option is fatal.
    nc::set_options(nc::fatal);
    int ndim = 0;
    float missing = 0.0f;
    std::array<int, 4> sizes{};
    std::array<float, 4> lo{}, hi{}, stag{};
    ::testing::internal::CaptureStdout();
    getdef(id, c.var, ndim, missing, sizes, lo, hi, stag, ierr);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), c.message) << c.var;
    EXPECT_EQ(ierr, c.ierr) << c.var;
    EXPECT_EQ(nc::get_options(), nc::fatal) << c.var;
    EXPECT_TRUE(is_closed(id)) << c.var;
  }
}

}  // namespace
}  // namespace tonguescan
