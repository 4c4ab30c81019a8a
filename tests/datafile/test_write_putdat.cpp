// Time-slice write (putdat).
#include <gtest/gtest.h>
#include <netcdf.h>

#include <array>
#include <cmath>
#include <numeric>
#include <string>
#include <utility>
#include <vector>

#include "datafile/lifecycle.hpp"
#include "datafile/putdat.hpp"
#include "datafile/putdef.hpp"
#include "datafile/testing/failure_injector.hpp"
#include "write_support.hpp"

namespace tonguescan {
namespace {

using testing::dumped_float;
using testing::ncdump_values;

// A file "f" with V on x = 3, y = 2 and `levels` levels, and the time axis.
class Putdat : public testing::DataFileTestInDir {
 protected:
  // Creates the file and returns its id with no time stored yet; closing it is left to the test.
  // One time slice of V holds 3 * 2 * levels floats, so 6 for one level and 18 for three.
  int open_new(int levels) {
    int id = -1, ierr = -1;
    crecdf("f", id, {}, {}, 0, "0", ierr);
    EXPECT_EQ(ierr, 0);
    const std::array<float, 4> zero{};
    putdef(id, "V", 4, -999.99f, std::array<int, 4>{3, 2, levels, 0}, zero, zero, zero, ierr);
    EXPECT_EQ(ierr, 0);
    return id;
  }
  // The name is passed with trailing blanks although the variable was defined as "V", so these
  // calls also rely on putdat ignoring the padding.
  static void put(int id, float time, int level, std::vector<float> data, int expected_ierr = 0) {
    int ierr = -1;
    putdat(id, "V   ", time, level, data, ierr);
    EXPECT_EQ(ierr, expected_ierr) << "time " << time << " level " << level;
  }
  static void close(int id) {
    int ierr = -1;
    clscdf(id, ierr);
  }
  // Gives n consecutive values, so filled(6, 10) is 10 to 15. Different starting values let a test
  // tell which call wrote a slice.
  static std::vector<float> filled(std::size_t n, float first) {
    std::vector<float> v(n);
    std::iota(v.begin(), v.end(), first);
    return v;
  }
  static std::vector<float> times() {
    std::vector<float> t;
    // The tokens have enough digits to give back the same float, which the test with two times one
    // bit apart depends on.
    for (const auto& s : ncdump_values("f", "time")) t.push_back(dumped_float(s));
    return t;
  }
  static std::vector<std::string> values() { return ncdump_values("f", "V"); }
  // Turns expected values into the tokens ncdump prints. The cast drops fractions, so this suits
  // only whole numbers.
  static std::vector<std::string> text(const std::vector<float>& v) {
    std::vector<std::string> out;
    for (float x : v) out.push_back(std::to_string(static_cast<int>(x)));
    return out;
  }
};

// The time axis is still empty here, so the search for an equal time has nothing to compare and
// the slice must become the first one.
TEST_F(Putdat, FirstCallAfterPutdefGoesToTimeIndexOne) {
  int id = open_new(1);
  put(id, 0.25f, 0, filled(6, 1.0f));
  EXPECT_EQ(nc::get_options(), nc::verbose) << "putdat leaves the option at 2";
  close(id);
  EXPECT_EQ(times(), (std::vector<float>{0.25f}));
  EXPECT_EQ(values(), (std::vector<std::string>{"1", "2", "3", "4", "5", "6"}));
}

TEST_F(Putdat, EqualTimesOverwriteAndNewTimesAreAppendedInCallOrder) {
  int id = open_new(1);
  put(id, 5.0f, 0, filled(6, 10.0f));
  put(id, 2.0f, 0, filled(6, 20.0f));                        // smaller: still appended
  put(id, 5.0f, 0, filled(6, 30.0f));                        // overwrites index 1
  put(id, std::nextafter(2.0f, 3.0f), 0, filled(6, 40.0f));  // one bit away: a new time
  put(id, 0.0f, 0, filled(6, 50.0f));
  put(id, -0.0f, 0, filled(6, 60.0f));  // -0 equals +0
  close(id);
  // Six calls leave four times: the third call reuses the index of 5 and the sixth that of 0. The
  // order is that of first use, not sorted.
  EXPECT_EQ(times(), (std::vector<float>{5.0f, 2.0f, std::nextafter(2.0f, 3.0f), 0.0f}));
  std::vector<float> expected = filled(6, 30.0f);
  // The slices starting at 10 and 50 are missing because later calls with an equal time replaced
  // them.
  for (float first : {20.0f, 40.0f, 60.0f}) {
    auto more = filled(6, first);
    expected.insert(expected.end(), more.begin(), more.end());
  }
  EXPECT_EQ(values(), text(expected));
}

TEST_F(Putdat, NanIsAppendedOnEveryCall) {
  int id = open_new(1);
  const float nan = std::nanf("");
  // NaN compares unequal even to itself, so the second call finds no match and adds a new index.
  // The slices 1 to 6 and 7 to 12 then read as one run of twelve values.
  put(id, nan, 0, filled(6, 1.0f));
  put(id, nan, 0, filled(6, 7.0f));
  close(id);
  const std::vector<float> t = times();
  ASSERT_EQ(t.size(), 2u);
  EXPECT_TRUE(std::isnan(t[0]) && std::isnan(t[1]));
  EXPECT_EQ(values(), text(filled(12, 1.0f)));
}

TEST_F(Putdat, WithRepeatedStoredTimesTheLastEqualIndexIsWritten) {
  const auto path = testing::ncgen(dir_, "f",
                                   "netcdf f {\ndimensions:\n dimx_V = 1 ;\n dimy_V = 1 ;\n dimz_V = 1 ;\n"
                                   " time = UNLIMITED ;\nvariables:\n float time(time) ;\n"
                                   " float V(time, dimz_V, dimy_V, dimx_V) ;\n"
                                   "  V:xmin = 0.f ; V:xmax = 0.f ; V:xstag = 0.f ; V:ymin = 0.f ; V:ymax = 0.f ;\n"
                                   "  V:ystag = 0.f ; V:zmin = 0.f ; V:zmax = 0.f ; V:zstag = 0.f ;\n"
                                   "  V:missing_data = 0.f ;\n"
                                   "data:\n time = 3, 4, 3 ;\n V = 1, 2, 3 ;\n}\n");
  int id = -1, ierr = -1;
  cdfwopn(path.string(), id, ierr);
  // Time 3 is stored at indices 1 and 3. The search must go on after its first match, so the 9
  // replaces the third value and the first stays 1.
  put(id, 3.0f, 0, {9.0f});
  close(id);
  EXPECT_EQ(values(), (std::vector<std::string>{"1", "2", "9"}));
  EXPECT_EQ(times().size(), 3u);
}

TEST_F(Putdat, ALevelWritesOnlyThatLevel) {
  int id = open_new(3);
  // Level 0 stands for all levels at once and takes 18 values. Levels count from 1, so the next
  // two calls replace values 7 to 12 and 13 to 18 and leave the first six alone.
  put(id, 1.0f, 0, filled(18, 1.0f));
  put(id, 1.0f, 2, filled(6, 100.0f));
  put(id, 1.0f, 3, filled(6, 200.0f));
  close(id);
  std::vector<float> expected = filled(6, 1.0f);
  for (float first : {100.0f, 200.0f}) {
    auto more = filled(6, first);
    expected.insert(expected.end(), more.begin(), more.end());
  }
  EXPECT_EQ(values(), text(expected));
}

TEST_F(Putdat, ALevelBeyondTheVariableFailsAfterTheTimeWasAppended) {
  int id = open_new(3);
  put(id, 1.0f, 0, filled(18, 1.0f));
  // V has levels 1 to 3, so 4 lies above them and -1 is neither a level nor the 0 for all. Each
  // pair has a new time, which shows below that the time was stored before the data write failed.
  for (auto [level, time] : {std::pair{4, 6.0f}, std::pair{-1, 7.0f}}) {
    int ierr = 0;
    ::testing::internal::CaptureStdout();
    putdat(id, "V", time, level, filled(6, 0.0f), ierr);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), " *ERROR* in ncvpt in putdat - Put data on NetCDF file\n");
    EXPECT_NE(ierr, 0);
  }
  close(id);
  EXPECT_EQ(times(), (std::vector<float>{1.0f, 6.0f, 7.0f}));
  // The first slice is untouched; the failed ones hold only fill values.
  const std::vector<std::string> v = values();
  // Three times of 18 values each: the record dimension grew with each appended time, although two
  // of the data writes failed.
  ASSERT_EQ(v.size(), 54u);
  EXPECT_EQ(std::vector<std::string>(v.begin(), v.begin() + 18), text(filled(18, 1.0f)));
  EXPECT_EQ(v[18], "_");
}

TEST_F(Putdat, ADataSpanShorterThanTheSliceIsRefused) {
  int id = open_new(1);
  int ierr = 0;
  ::testing::internal::CaptureStdout();
  // The slice needs 3 * 2 * 1 = 6 values and the span has 5. The write is refused as a whole: all
  // six places still hold the fill value, in a record that exists because the time went in first.
  putdat(id, "V", 1.0f, 0, filled(5, 1.0f), ierr);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), " *ERROR* in ncvpt in putdat - Put data on NetCDF file\n");
  EXPECT_EQ(ierr, NC_EINVAL);
  close(id);
  EXPECT_EQ(values(), (std::vector<std::string>{"_", "_", "_", "_", "_", "_"}));
}

TEST_F(Putdat, AnUnknownVariableReportsEveryFailingStepAndFails) {
  int id = open_new(1);
  int ierr = 0;
  ::testing::internal::CaptureStdout();
  // A failed step does not end putdat. Each later step still runs and prints its own line, so the
  // expected text also fixes the order of the steps, and the caller gets a non-zero ierr at the
  // end.
  putdat(id, "W  ", 1.0f, 0, filled(6, 1.0f), ierr);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(),
            " *ERROR*: The selected variable could not be found in the file by getcdf.\n"
            " *ERROR* in getdef in putdat\n"
            " *ERROR* in ncvid in putdat\n"
            " *ERROR* did(4) in putdat\n"
            " *ERROR* in ncdinq in putdat\n"
            " *ERROR* in ncvid in putdat\n"
            " *ERROR* in ncvid in putdat\n"
            " *ERROR* in ncvpt1 in putdat\n"
            " *ERROR* in ncvpt in putdat - Put data on NetCDF file\n"
            " *ERROR* in ncsnc in putdat\n");
  EXPECT_NE(ierr, 0);
  EXPECT_EQ(nc::get_options(), nc::verbose);
}

TEST_F(Putdat, AStoredTimeThatCannotBeReadIsNotTakenForAMatch) {
  // Stored times 5 and 7; the read of index 2 fails. Taking the value still
  // held from index 1 for index 2 would overwrite the slice of time 7.
  int id = open_new(1);
  put(id, 5.0f, 0, filled(6, 10.0f));
  put(id, 7.0f, 0, filled(6, 20.0f));
  {
    int reads = 0;
    // The counter picks the second single-value read, which is the stored time at index 2; the
    // read of index 1 goes through and gives the match with 5.
    nc::ScopedFailureInjector inject(
        [&reads](nc::Op op, std::string_view) { return op == nc::Op::get_var1 && ++reads == 2 ? NC_EIO : 0; });
    int ierr = 0;
    ::testing::internal::CaptureStdout();
    putdat(id, "V", 5.0f, 0, filled(6, 30.0f), ierr);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), " *ERROR* in ncvgt1 in putdat\n");
    // A stored time that can't be read is reported on stdout but does not fail the call, since the
    // data still went to a valid index.
    EXPECT_EQ(ierr, 0);
  }
  close(id);
  // Index 1 takes the new values 30 to 35 and index 2 keeps 20 to 25. As the last equal index
  // wins, a false match at index 2 would have swapped these roles.
  std::vector<float> expected = filled(6, 30.0f);
  auto second = filled(6, 20.0f);
  expected.insert(expected.end(), second.begin(), second.end());
  EXPECT_EQ(values(), text(expected));
}

}  // namespace
}  // namespace tonguescan
