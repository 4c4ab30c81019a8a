// Constants stored in the data file itself: writelmcst.
#include <gtest/gtest.h>
#include <netcdf.h>

#include <array>
#include <string>

#include "datafile/lifecycle.hpp"
#include "datafile/options.hpp"
#include "datafile/putdef.hpp"
#include "datafile/writelmcst.hpp"
#include "read_support.hpp"

namespace tonguescan {
namespace {

using namespace testing;

// Tests writing the grid and reference constants into the data file itself, as global attributes
// plus scalar variables for the start date. The tests open or create a file, call writelmcst
// through write_constants with one fixed set of values, close it, and compare the ncdump text with
// expected_attributes. writelmcst returns no status, so failures are seen through the printed
// text, the error stream and the resulting file.
class WritelmcstTest : public DataFileTest {};

// Only the start date varies between tests. The other arguments correspond one to one to the lines
// of expected_attributes, so a value changed here must be changed there too.
void write_constants(int id, std::span<const int> start) {
  writelmcst(id, 241, 121, 5, 10.0f, 32.5f, -180.0f, 180.0f, -90.0f, 90.0f, 1.5f, 0.75f, 3, 4, 5, 1013.25f, 288.0f,
             42.0f, 300.0f, 0.1f, start);
}

// Compared as one unbroken piece of ncdump output, so the order of the attributes is checked as
// well as their values. The "f" suffix marks a float attribute; values without it are stored as
// integers.
const char* const expected_attributes =
    "\t\t:nx = 241 ;\n"
    "\t\t:ny = 121 ;\n"
    "\t\t:nz = 5 ;\n"
    "\t\t:pollon = 10.f ;\n"
    "\t\t:pollat = 32.5f ;\n"
    "\t\t:lonmin = -180.f ;\n"
    "\t\t:lonmax = 180.f ;\n"
    "\t\t:latmin = -90.f ;\n"
    "\t\t:latmax = 90.f ;\n"
    "\t\t:dellon = 1.5f ;\n"
    "\t\t:dellat = 0.75f ;\n"
    "\t\t:dattyp = 3 ;\n"
    "\t\t:datver = 4 ;\n"
    "\t\t:cstver = 5 ;\n"
    "\t\t:psref = 1013.25f ;\n"
    "\t\t:tstar = 288.f ;\n"
    "\t\t:tbeta = 42.f ;\n"
    "\t\t:pintf = 300.f ;\n"
    "\t\t:p0top = 0.1f ;\n";

TEST_F(WritelmcstTest, AddsNineteenGlobalAttributesAndFourStartVariables) {
  const auto path = dir_ / "lm.nc";
  const std::array<float, 1> b{1.0f};
  int id = -1, ierr = -1;
  crecdf(path.string(), id, b, b, 1, "lm_cst", ierr);
  ASSERT_EQ(ierr, 0);
  // Five values are passed but only four are stored: the trailing 59 must not appear in the file.
  const std::array<int, 5> start{2024, 2, 29, 18, 59};
  nc::set_options(caller_option);
  EXPECT_EQ(stdout_of([&] { write_constants(id, start); }), "");
  EXPECT_EQ(nc::get_options(), caller_option) << "writelmcst does not touch the option";
  ASSERT_TRUE(is_open(id));
  // Left in data mode: a definition routine can go on with it.
  const std::array<int, 4> dims{2, 1, 1, 0};
  const std::array<float, 4> z{};
  // putdef has to enter define mode itself, which would fail had writelmcst left the file there.
  putdef(id, "X", 3, 0.0f, dims, z, z, z, ierr);
  EXPECT_EQ(ierr, 0);
  clscdf(id, ierr);
  const std::string dump = ncdump("-h", path);
  // Cut before X, this part holds only the dimensions of X and the four scalars, which were
  // defined ahead of it.
  EXPECT_EQ(dump.substr(0, dump.find("\tfloat X")),
            "netcdf lm {\n"
            "dimensions:\n"
            "\tdimx_X = 2 ;\n"
            "\tdimy_X = 1 ;\n"
            "\tdimz_X = 1 ;\n"
            "variables:\n"
            "\tint starty ;\n"
            "\tint startm ;\n"
            "\tint startd ;\n"
            "\tint starth ;\n");
  // The new attributes follow the one crecdf wrote, and the closing brace directly after p0top
  // proves that nothing comes later.
  EXPECT_NE(dump.find(std::string("\t\t:constants_file_name = \"lm_cst\" ;\n") + expected_attributes + "}\n"),
            std::string::npos)
      << dump;
  EXPECT_EQ(ncdump_values(path, "starty"), std::vector<std::string>{"2024"});
  EXPECT_EQ(ncdump_values(path, "startm"), std::vector<std::string>{"2"});
  EXPECT_EQ(ncdump_values(path, "startd"), std::vector<std::string>{"29"});
  EXPECT_EQ(ncdump_values(path, "starth"), std::vector<std::string>{"18"});
}

TEST_F(WritelmcstTest, ExistingStartyLeavesTheFailedDefinitionToTheDependencyAndWritesTheAttributes) {
  const auto path =
      ncgen(dir_, "has_starty.nc", "netcdf has_starty {\nvariables:\n\tint starty ;\ndata:\n starty = 7 ;\n}\n");
  // The file already has a "starty" of 7, so defining it a second time must fail.
  int id = open_writable(path);
  const std::array<int, 4> start{2000, 1, 2, 3};
  // Verbose without fatal: the failure is reported on the error stream and writelmcst carries on.
  // With the fatal bit set the process would end at this definition.
  nc::set_options(nc::verbose);
  ::testing::internal::CaptureStderr();
  write_constants(id, start);
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("nc_def_var \"starty\""), std::string::npos) << err;
  int ierr = 0;
  clscdf(id, ierr);
  const std::string dump = ncdump("-h", path);
  EXPECT_NE(dump.find(expected_attributes), std::string::npos) << dump;
  // The 2000 passed in is not written over the existing 7, while the variables after it are still
  // created and filled, as starth = 3 shows.
  EXPECT_EQ(ncdump_values(path, "starty"), std::vector<std::string>{"7"}) << "the old variable is left as it was";
  EXPECT_EQ(ncdump_values(path, "starth"), std::vector<std::string>{"3"});
}

TEST_F(WritelmcstTest, AStartDateOfFewerThanFourValuesIsRefused) {
  const auto path = ncgen(dir_, "empty.nc", "netcdf empty {\n}\n");
  int id = open_writable(path);
  const std::array<int, 3> start{1, 2, 3};
  EXPECT_EQ(stdout_of([&] { write_constants(id, start); }), " *ERROR*: caller array too small in writelmcst\n");
  nc_close(id);
  // The length is checked before the first change, so neither an attribute nor a variable was
  // added.
  EXPECT_EQ(ncdump("-h", path), "netcdf empty {\n}\n");
}

}  // namespace
}  // namespace tonguescan
