// File lifecycle, text-length functions and the option word's wrapper.
#include <gtest/gtest.h>
#include <netcdf.h>

#include <array>
#include <cmath>
#include <string>

#include "datafile/detail/nc_ops.hpp"
#include "datafile/lifecycle.hpp"
#include "datafile/testing/failure_injector.hpp"
#include "datafile/text_field.hpp"
#include "write_support.hpp"

namespace tonguescan {
namespace {

using testing::DataFileTest;
using testing::ncdump;
using namespace std::string_literals;

// Runs the create, open and close routines, the text helpers below them and the option word that
// decides whether a failing netCDF call prints, ends the process or just returns its status. Most
// file tests enter a scratch directory, create a file with crecdf, close it with clscdf and
// compare the ncdump text. The option word is shared by the whole process, so tests set it before
// a call and check what the call left in it. Failures come from bad arguments, from missing paths
// or from an injector that answers in place of the netCDF library.
struct LengthCase {
  std::string field;
  int end;
  int beg;
};

TEST(TextLength, StrendAndStrbegTreatNulLikeBlank) {
  // Positions count from 1, and 0 means that the field has no text. In the sixth case x is the
  // third character and y the fifth, which gives end 5 and beg 3; the blank between them does not
  // end the text. The s suffix keeps the NULs, which a plain literal would lose when turned into a
  // std::string.
  const LengthCase cases[] = {
      {"", 0, 0},    {"      ", 0, 0},     {"\0\0 \0"s, 0, 0}, {"ab\0   "s, 2, 1},
      {"  x", 3, 3}, {"\0 x y \0"s, 5, 3}, {"abc", 3, 1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(strend(c.field), c.end) << ::testing::PrintToString(c.field);
    EXPECT_EQ(strbeg(c.field), c.beg) << ::testing::PrintToString(c.field);
  }
}

TEST(TextField, AssignCutsAndBlankPads) {
  PaddedText<5> f("abcdefg");
  EXPECT_EQ(f.view(), "abcde");
  // The shorter text must also clear what was there before: without the padding, "bcde" would
  // remain behind the x.
  f.field().assign("x");
  EXPECT_EQ(f.view(), "x    ");
  EXPECT_EQ(f.trimmed(), "x");
  // The prefix "dimx_" takes 5 of the 20 places, so the letters A to O fit and P to S are cut.
  EXPECT_EQ(fit_field("dimx_ABCDEFGHIJKLMNOPQRS", 20), "dimx_ABCDEFGHIJKLMNO");
  // Here the 20th character is a blank. The cut leaves it at the end and it is then dropped, so
  // the result has 19 characters.
  EXPECT_EQ(fit_field("dimx_ABCDEFGHIJKLMN P", 20), "dimx_ABCDEFGHIJKLMN");
  EXPECT_TRUE(equal_padded("0    ", "0"));
  EXPECT_FALSE(equal_padded("01", "0"));
  // Only blanks count as padding in this comparison; a trailing NUL makes the texts differ,
  // although strend would skip it.
  EXPECT_FALSE(equal_padded("0\0"s, "0"));
}

class Lifecycle : public DataFileTest {};

TEST_F(Lifecycle, CrecdfWritesDomainPairsAndConstantsNameInClassicFormat) {
  testing::WorkingDir here(dir_.path());
  const std::array<float, 4> lo{-180.0f, -90.0f, 1050.0f, 0.5f};
  const std::array<float, 4> hi{180.0f, 90.0f, 1050.0f, 0.5f};
  // Neither -7 is a value the call should give back, so the checks below can't pass on values left
  // unset.
  int id = -7, ierr = -7;
  // Both names carry trailing blanks, which must reach neither the file name nor the stored
  // attribute.
  crecdf("data      ", id, lo, hi, 4, "data_cst   ", ierr);
  ASSERT_EQ(ierr, 0);
  ASSERT_NE(id, -1);
  EXPECT_EQ(nc::get_options(), nc::fatal | nc::verbose) << "crecdf restores the caller's option";
  clscdf(id, ierr);
  EXPECT_EQ(ierr, 0);
  EXPECT_EQ(ncdump("-k", "data"), "classic\n");
  EXPECT_EQ(ncdump("-h", "data"),
            "netcdf data {\n"
            "\n"
            "// global attributes:\n"
            "\t\t:domxmin = -180.f ;\n"
            "\t\t:domxmax = 180.f ;\n"
            "\t\t:domymin = -90.f ;\n"
            "\t\t:domymax = 90.f ;\n"
            "\t\t:domzmin = 1050.f ;\n"
            "\t\t:domzmax = 1050.f ;\n"
            "\t\t:domamin = 0.5f ;\n"
            "\t\t:domamax = 0.5f ;\n"
            "\t\t:constants_file_name = \"data_cst\" ;\n"
            "}\n");
}

// One constants name and its expected outcome; attribute is compared only where stored is true.
struct ConstantsCase {
  std::string name;
  bool stored;
  std::string attribute;
};

TEST_F(Lifecycle, ConstantsNameZeroMeansNone) {
  testing::WorkingDir here(dir_.path());
  // Padding is ignored only at the end: "0      " equals "0" and stores nothing, while " 0" is a
  // name of its own and keeps its leading blank.
  const ConstantsCase cases[] = {
      {"0", false, ""}, {"0      ", false, ""}, {"01", true, "01"}, {" 0", true, " 0"}, {"a b  ", true, "a b"},
  };
  for (const auto& c : cases) {
    int id = -1, ierr = -1;
    // Each round creates the same file again, so an attribute from an earlier case would show up
    // if crecdf did not start afresh.
    crecdf("f.nc", id, {}, {}, 0, c.name, ierr);
    ASSERT_EQ(ierr, 0);
    clscdf(id, ierr);
    const std::string cdl = ncdump("-h", "f.nc");
    if (c.stored) {
      EXPECT_NE(cdl.find(":constants_file_name = \"" + c.attribute + "\" ;\n"), std::string::npos) << cdl;
    } else {
      EXPECT_EQ(cdl, "netcdf f {\n}\n") << "ndim 0 and no constants name: an empty file";
    }
  }
}

TEST_F(Lifecycle, NdimZeroAndThreeGiveThatManyPairs) {
  testing::WorkingDir here(dir_.path());
  const std::array<float, 3> lo{1.0f, 2.0f, 3.0f};
  const std::array<float, 3> hi{4.0f, 5.0f, 6.0f};
  int id = -1, ierr = -1;
  crecdf("three", id, lo, hi, 3, "0", ierr);
  ASSERT_EQ(ierr, 0);
  clscdf(id, ierr);
  EXPECT_EQ(ncdump("-h", "three"),
            "netcdf three {\n\n// global attributes:\n"
            "\t\t:domxmin = 1.f ;\n\t\t:domxmax = 4.f ;\n"
            "\t\t:domymin = 2.f ;\n\t\t:domymax = 5.f ;\n"
            "\t\t:domzmin = 3.f ;\n\t\t:domzmax = 6.f ;\n}\n");
}

TEST_F(Lifecycle, NdimOutsideZeroToFourCreatesNothing) {
  testing::WorkingDir here(dir_.path());
  // Five values are enough for ndim 5, so the refusal comes from the range of ndim and not from
  // arrays that are too short.
  const std::array<float, 5> b{};
  for (int ndim : {5, -1}) {
    int id = 3, ierr = 0;
    ::testing::internal::CaptureStdout();
    crecdf("never", id, b, b, ndim, "0", ierr);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              " *ERROR*: When calling crecdf, the number of domain dimensions must be between 0 and 4.\n");
    EXPECT_EQ(ierr, 10);
    // The id was 3 before the call; it must become -1 so that a caller can't go on with an old
    // one.
    EXPECT_EQ(id, -1);
    EXPECT_FALSE(std::filesystem::exists("never"));
  }
}

TEST_F(Lifecycle, DomainArraysShorterThanNdimAreRefused) {
  testing::WorkingDir here(dir_.path());
  const std::array<float, 2> b{};
  int id = 3, ierr = 0;
  ::testing::internal::CaptureStdout();
  // ndim 3 is within the range, but each array holds only two values; reading a third would run
  // past its end.
  crecdf("never", id, b, b, 3, "0", ierr);
  EXPECT_NE(::testing::internal::GetCapturedStdout().find("must hold ndim values"), std::string::npos);
  EXPECT_EQ(ierr, 10);
  EXPECT_FALSE(std::filesystem::exists("never"));
}

TEST_F(Lifecycle, CrecdfOverwritesAnExistingFile) {
  testing::WorkingDir here(dir_.path());
  // The old content is plain text, so this passes only if crecdf replaces the file without first
  // needing to open it as netCDF.
  dir_.write("old", "not a netCDF file at all");
  int id = -1, ierr = -1;
  crecdf("old", id, {}, {}, 0, "c", ierr);
  ASSERT_EQ(ierr, 0);
  clscdf(id, ierr);
  EXPECT_NE(ncdump("-h", "old").find(":constants_file_name = \"c\""), std::string::npos);
}

TEST_F(Lifecycle, CreateInMissingDirectoryReportsAndGoesOnEvenWithFatalOption) {
  // The option word is at its start value (fatal): the failed create must
  // still return to the caller, since crecdf runs with the option at 2 and
  // makes no close of a file that was never created.
  int id = 0, ierr = 0;
  ::testing::internal::CaptureStdout();
  crecdf((dir_ / "no/such/dir/f").string(), id, {}, {}, 0, "0", ierr);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(),
            " ERROR: An error occurred while attempting to create the data file in subroutine crecdf.\n");
  EXPECT_NE(ierr, 0);
  EXPECT_EQ(id, -1);
  EXPECT_EQ(nc::get_options(), nc::fatal | nc::verbose);
}

TEST_F(Lifecycle, AttributeFailureKeepsItsStatusAfterASuccessfulClose) {
  testing::WorkingDir here(dir_.path());
  // Attributes are written in the order domxmin, domxmax, domymin, domymax. Failing the fourth
  // leaves exactly three in the file.
  nc::ScopedFailureInjector inject([](nc::Op op, std::string_view subject) {
    return op == nc::Op::put_att && subject == "domymax" ? NC_ENAMEINUSE : 0;
  });
  const std::array<float, 2> b{1.0f, 2.0f};
  int id = 0, ierr = 0;
  ::testing::internal::CaptureStdout();
  crecdf("partial", id, b, b, 2, "0", ierr);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(),
            " ERROR: An error occurred while attempting to create the data file in subroutine crecdf.\n");
  // The close after the failure succeeds with status 0, which must not replace the earlier error.
  EXPECT_EQ(ierr, NC_ENAMEINUSE);
  EXPECT_EQ(id, -1);
  // Closed, not removed: what was written before the failure is there.
  EXPECT_EQ(ncdump("-h", "partial"),
            "netcdf partial {\n\n// global attributes:\n\t\t:domxmin = 1.f ;\n\t\t:domxmax = 1.f ;\n"
            "\t\t:domymin = 2.f ;\n}\n");
}

TEST_F(Lifecycle, OpenUsesTheNameUpToStrendAndSetsTheOptionToTwo) {
  testing::WorkingDir here(dir_.path());
  int id = -1, ierr = -1;
  crecdf("f", id, {}, {}, 0, "0", ierr);
  clscdf(id, ierr);
  for (const std::string& name : {"f"s, "f   "s, "f\0\0  \0"s}) {
    // The fatal bit is set again in each round, since the opens of the round before left the word
    // at verbose and the check below would then prove nothing.
    nc::set_options(nc::fatal | nc::verbose);
    cdfopn(name, id, ierr);
    EXPECT_EQ(ierr, 0);
    EXPECT_EQ(nc::get_options(), nc::verbose);
    clscdf(id, ierr);
    EXPECT_EQ(ierr, 0);
    cdfwopn(name, id, ierr);
    EXPECT_EQ(ierr, 0);
    clscdf(id, ierr);
  }
  // The first three names have no text before their padding ends, and "g" was never created.
  // Setting id to 5 each time shows that a failed open overwrites it with -1.
  for (const std::string& name : {"     "s, "\0\0"s, ""s, "g"s}) {
    id = 5;
    cdfwopn(name, id, ierr);
    EXPECT_NE(ierr, 0) << ::testing::PrintToString(name);
    EXPECT_EQ(id, -1);
  }
}

TEST_F(Lifecycle, ReadOnlyOpenRefusesWrites) {
  testing::WorkingDir here(dir_.path());
  int id = -1, ierr = -1;
  crecdf("ro", id, {}, {}, 0, "0", ierr);
  clscdf(id, ierr);
  cdfopn("ro", id, ierr);
  ASSERT_EQ(ierr, 0);
  // cdfopn left the fatal bit off, so the refused redef returns its status here instead of ending
  // the process.
  EXPECT_NE(nc::redef(id), 0);
  clscdf(id, ierr);
}

// The fill mode is asked of netCDF itself: switching it returns the mode
// before, which must be the one set_prefill chose (the bytes of a file whose
// every value is written are the same either way, so they cannot tell).
TEST_F(Lifecycle, SetPrefillSwitchesTheFillModeBothWays) {
  testing::WorkingDir here(dir_.path());
  int id = -1;
  ASSERT_EQ(nc_create("fill.nc", NC_CLOBBER, &id), NC_NOERR);
  int before = -1;
  for (const bool prefill : {false, true, false}) {
    SCOPED_TRACE(prefill ? "prefill" : "no prefill");
    ASSERT_EQ(nc::set_prefill(id, prefill), NC_NOERR);
    ASSERT_EQ(nc_set_fill(id, prefill ? NC_FILL : NC_NOFILL, &before), NC_NOERR);
    EXPECT_EQ(before, prefill ? NC_FILL : NC_NOFILL);
  }
  EXPECT_EQ(nc_close(id), NC_NOERR);
}

TEST_F(Lifecycle, ClscdfReportsTheCloseStatusAndRestoresTheOption) {
  int ierr = 0;
  // With the fatal bit on, a failing close would end the process. That ierr comes back at all
  // shows that clscdf switches the bit off for the close, and the last check shows that it puts it
  // back.
  nc::set_options(nc::fatal);
  clscdf(12345, ierr);
  EXPECT_EQ(ierr, NC_EBADID);
  EXPECT_EQ(nc::get_options(), nc::fatal);
}

TEST_F(Lifecycle, EmbeddedNulInAPathIsRefusedNotCut) {
  testing::WorkingDir here(dir_.path());
  int id = -1, ierr = 0;
  // Unlike the trailing NULs that the open routines skip, this one has text after it. A path
  // handed on as a C string would end there and create "ab".
  crecdf("ab\0cd"s, id, {}, {}, 0, "0", ierr);
  EXPECT_NE(ierr, 0);
  EXPECT_FALSE(std::filesystem::exists("ab"));
}

using OptionWord = DataFileTest;

TEST_F(OptionWord, FatalBitEndsTheProcessWithStatusTwoAfterTheDiagnostic) {
  // The block runs in a child process, so neither its exit nor its change of the option word
  // touches this one. The last argument is matched against what the child wrote to stderr.
  EXPECT_EXIT(
      {
        nc::set_options(nc::fatal | nc::verbose);
        int id = 0;
        nc::open("/nonexistent/tonguescan/x.nc", nc::OpenMode::read_only, id);
      },
      ::testing::ExitedWithCode(2), "netCDF: nc_open \"/nonexistent/tonguescan/x.nc\": No such file or directory");
}

TEST_F(OptionWord, VerbosePrintsOneLineAndGoesOnAndZeroIsSilent) {
  int id = 0;
  nc::set_options(nc::verbose);
  ::testing::internal::CaptureStderr();
  // The newline in the path is printed as "?", which keeps the diagnostic on one line.
  int status = nc::open("/nonexistent/x\ny.nc", nc::OpenMode::read_only, id);
  std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(status, 0);
  EXPECT_EQ(err, "netCDF: nc_open \"/nonexistent/x?y.nc\": No such file or directory\n");
  nc::set_options(0);
  ::testing::internal::CaptureStderr();
  EXPECT_NE(nc::open("/nonexistent/x.nc", nc::OpenMode::read_only, id), 0);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

TEST_F(OptionWord, InjectedFailureNeverReachesTheDependency) {
  testing::WorkingDir here(dir_.path());
  nc::set_options(0);
  {
    // The injector acts until the end of this block. A real create would leave a file on disk, so
    // its absence shows that the call was answered before it got to the library.
    nc::ScopedFailureInjector inject([](nc::Op op, std::string_view) { return op == nc::Op::create ? NC_EPERM : 0; });
    int id = -1;
    EXPECT_EQ(nc::create("injected", id), NC_EPERM);
  }
  EXPECT_FALSE(std::filesystem::exists("injected"));
}

}  // namespace
}  // namespace tonguescan
