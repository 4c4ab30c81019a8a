// Two details of the data-file library that the other tests pass over: the
// option word a fresh process starts with, and the prefix by which putdef
// recognises a dimension it may reuse.
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <string>

#include "datafile/lifecycle.hpp"
#include "datafile/options.hpp"
#include "datafile/putdef.hpp"
#include "datafile/wricst.hpp"
#include "write_support.hpp"

namespace tonguescan {
namespace {

using testing::ncdump;
using testing::ncgen;

// The first netCDF call of the process fails; a different start value of
// the option word is reported as such, not as a wrong exit.
[[noreturn]] void first_call_fails(const std::string& path) {
  if (nc::get_options() != (nc::fatal | nc::verbose)) std::_Exit(40 + nc::get_options());
  std::array<int, 14> grid{};
  grid[8] = 1;
  const std::array<float, 1> zero{0.0f};
  const std::array<int, 5> date{2021, 1, 16, 0, 0};
  wricst(path, grid, zero, zero, zero, zero, date);
  std::_Exit(0);
}

// Every other test sets the option word in its fixture, so none sees the
// value a process starts with. The threadsafe style runs the statement in a
// freshly started copy of this program, where no earlier test has touched
// the word: its first failing call must end that process with status 2.
TEST(StartOption, AFreshProcessEndsAtItsFirstFailingCallWithStatusTwo) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  testing::ScratchDir dir;
  const std::string path = (dir.path() / "missing" / "c_cst").string();
  EXPECT_EXIT(first_call_fails(path), ::testing::ExitedWithCode(2), "nc_create");
}

class DimensionPrefix : public testing::DataFileTestInDir {};

TEST_F(DimensionPrefix, ADimensionNamedJustDimxIsReused) {
  // "dimx" and "dimy" are the whole four-character prefix and nothing more.
  const auto path = ncgen(
      dir_, "plain", "netcdf plain {\ndimensions:\n dimx = 7 ;\n dimy = 4 ;\nvariables:\n float q(dimy, dimx) ;\n}\n");
  int id = -1, ierr = -1;
  cdfwopn(path.string(), id, ierr);
  ASSERT_EQ(ierr, 0);
  const std::array<float, 4> lo{0, 0, 0, 0}, hi{1, 1, 1, 0}, stag{0, 0, 0, 0};
  putdef(id, "B", 2, -999.99f, std::array<int, 4>{7, 4, 0, 0}, lo, hi, stag, ierr);
  EXPECT_EQ(ierr, 0);
  clscdf(id, ierr);
  EXPECT_EQ(ierr, 0);
  const std::string out = ncdump("-h", path);
  EXPECT_NE(out.find("\tfloat B(dimy, dimx) ;\n"), std::string::npos) << out;
  EXPECT_EQ(out.find("dimx_B"), std::string::npos) << out;
  EXPECT_EQ(out.find("dimy_B"), std::string::npos) << out;
}

}  // namespace
}  // namespace tonguescan
