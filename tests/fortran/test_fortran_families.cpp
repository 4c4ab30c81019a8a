// The data-file library from Fortran. A Fortran client (families.f90) writes
// files with every family of routines and reads them back; its files must be
// the ones the C++ routines write from the same inputs (ncdump is the
// witness), and it must read from the C++ routines' files what it reads from
// its own.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <string>
#include <vector>

#include "datafile/datafile.hpp"
#include "datafile/options.hpp"
#include "datafile/read_fixtures.hpp"
#include "datafile/write_support.hpp"
#include "support/scratch_dir.hpp"

namespace tonguescan::testing {
namespace {

namespace fs = std::filesystem;

const char* const file_names[] = {"series.nc", "series_cst", "whole.nc", "lm.nc", "glob.nc"};

// Runs the Fortran client in dir; its standard output, in the order written.
std::string run_families(const fs::path& dir, const std::string& mode) {
  std::string out;
  const int rc = run_command("cd " + shell_quote(dir.string()) + " && GFORTRAN_UNBUFFERED_ALL=1 " +
                                 shell_quote(FORTRAN_FAMILIES_EXE) + " " + mode + " 2>/dev/null",
                             &out);
  EXPECT_EQ(rc, 0) << out;
  return out;
}

// What ncdump prints of a file, without the first line (which names it).
std::string cdl_body(const fs::path& path) {
  const std::string cdl = ncdump("", path);
  return cdl.substr(cdl.find('\n') + 1);
}

// The inputs of both constants files (the same as families.f90 uses).
constexpr std::array<int, 14> grid_record{3, 2, 40000, -10000, 30000, 10000, 10000, 10000, 2, 1, 2, 3, -170000, 32500};
constexpr std::array<float, 2> aklev{0.0f, 10.5f}, bklev{1.0f, 0.25f}, aklay{5.25f, 20.0f}, bklay{0.5f, 0.125f};
constexpr std::array<int, 5> start_date{2026, 12, 22, 6, 30};

// The files of families.f90 "write", written by the C++ routines.
void write_with_cpp(const fs::path& dir) {
  WorkingDir here(dir);
  nc::set_options(nc::verbose);
  int id = 0, ierr = 0;
  const std::array<float, 4> lo{-10.0f, 30.0f, 1000.0f, 0.0f}, hi{10.0f, 40.0f, 800.0f, 18.0f};
  crecdf("series.nc", id, lo, hi, 4, "series_cst", ierr);
  ASSERT_EQ(ierr, 0);
  putdef(id, "T", 4, -999.99f, std::array{3, 2, 2, 1}, std::array{-10.0f, 30.0f, 1000.0f, 0.0f},
         std::array{10.0f, 40.0f, 800.0f, 0.0f}, std::array{0.0f, 0.0f, 0.5f, 0.0f}, ierr);
  ASSERT_EQ(ierr, 0);
  const std::array<float, 3> times{0.0f, 6.0f, 12.0f};
  for (int n = 1; n <= 3; ++n) {
    std::vector<float> slice;
    for (int k = 1; k <= 2; ++k)
      for (int j = 1; j <= 2; ++j)
        for (int i = 1; i <= 3; ++i) slice.push_back(series_value(i, j, k, n));
    putdat(id, "T", times[static_cast<std::size_t>(n - 1)], 0, slice, ierr);
    ASSERT_EQ(ierr, 0);
  }
  clscdf(id, ierr);
  wricst("series_cst", grid_record, aklev, bklev, aklay, bklay, start_date);

  crecdf("whole.nc", id, std::array{0.0f, 0.0f, 0.0f}, std::array{3.0f, 2.0f, 1.0f}, 3, "0", ierr);
  std::vector<float> w;
  for (int k = 1; k <= 2; ++k)
    for (int j = 1; j <= 3; ++j)
      for (int i = 1; i <= 4; ++i) w.push_back(static_cast<float>(100 * k + 10 * j + i));
  putcdf(id, "W", 3, -1.0f, std::array{4, 3, 2, 0}, std::array{0.0f, 0.0f, 0.0f}, std::array{3.0f, 2.0f, 1.0f},
         std::array{0.0f, 0.0f, 0.5f}, w, ierr);
  ASSERT_EQ(ierr, 0);
  clscdf(id, ierr);
  cdfwopn("whole.nc", id, ierr);
  putstart(id, std::array{2025, 1, 31, 18, 45}, ierr);
  ASSERT_EQ(ierr, 0);
  clscdf(id, ierr);

  crecdf("lm.nc", id, std::array{0.0f}, std::array{1.0f}, 1, "lm_cst", ierr);
  writelmcst(id, 4, 3, 2, -170.0f, 32.5f, -10.0f, 10.0f, 30.0f, 40.0f, 0.25f, 0.125f, 1, 2, 3, 1013.25f, 288.0f, 42.0f,
             0.5f, 10.0f, std::array{2024, 2, 29, 12});
  clscdf(id, ierr);

  crecdf("glob.nc", id, std::array{0.0f}, std::array{1.0f}, 0, "0", ierr);
  clscdf(id, ierr);
  globcst("glob.nc", grid_record, aklev, bklev, aklay, bklay, start_date);
}

// The six grid values that no writer of the library stores, in three types.
void write_mc2(const ScratchDir& dir) {
  ncgen(dir, "mc2.nc", R"(netcdf mc2 {
variables:
	float polx ;
	float poly ;
	double delx ;
	int shem ;
	float phi0 ;
	float lam0 ;
data:
 polx = -170.5 ;
 poly = 32.25 ;
 delx = 0.1 ;
 shem = 1 ;
 phi0 = 45 ;
 lam0 = -3.5 ;
}
)");
}

class FortranFamilies : public DataFileTest {};

TEST_F(FortranFamilies, WritesTheFilesTheCppRoutinesWrite) {
  ScratchDir cpp_dir;
  run_families(dir_.path(), "write");
  write_with_cpp(cpp_dir.path());
  for (const char* name : file_names) {
    SCOPED_TRACE(name);
    EXPECT_EQ(cdl_body(dir_ / name), cdl_body(cpp_dir / name));
  }
  // The series file is the one the C++ reader tests describe in CDL.
  const fs::path described = ncgen(cpp_dir, "described.nc", cdl_series("0, 6, 12", 3));
  EXPECT_EQ(cdl_body(dir_ / "series.nc"), cdl_body(described));
}

TEST_F(FortranFamilies, CppReadsWhatFortranWrote) {
  run_families(dir_.path(), "write");
  nc::set_options(nc::verbose);
  int id = 0, ierr = 0;
  cdfopn((dir_ / "series.nc").string(), id, ierr);
  ASSERT_EQ(ierr, 0);
  for (int n = 1; n <= 3; ++n) {
    std::array<float, 12> slice{};
    getdat(id, "T", 6.0f * static_cast<float>(n - 1), 0, slice, ierr);
    ASSERT_EQ(ierr, 0);
    EXPECT_EQ(slice[0], series_value(1, 1, 1, n));
    EXPECT_EQ(slice[11], series_value(3, 2, 2, n));
  }
  clscdf(id, ierr);
  cdfopn((dir_ / "series_cst").string(), id, ierr);
  int nz = 0;
  std::array<float, 2> ak{}, bk{}, aky{}, bky{};
  getlevs(id, nz, ak, bk, aky, bky, ierr);
  EXPECT_EQ(ierr, 0);
  EXPECT_EQ(nz, 2);
  EXPECT_EQ(ak, aklev);
  EXPECT_EQ(bky, bklay);
  clscdf(id, ierr);
}

// What families.f90 "read" prints of the files of "write". The values follow
// from the inputs above and from the series values (1000 n + 100 k + 10 j +
// i); the lines that begin with a blank are the library's own messages.
const char* const expected_lines = R"(options: 2
strend strbeg: 2 3 0
getntim: 3 0
gettimes: 0.00000000E+00 6.00000000E+00 1.20000000E+01
getdef ndim sizes: 4 3 2 2 3 0
getdef min max stag missing: -1.00000000E+01 3.00000000E+01 1.00000000E+03 1.00000000E+01 4.00000000E+01 8.00000000E+02 0.00000000E+00 0.00000000E+00 5.00000000E-01 -9.99989990E+02
getdim: 3 2 2 0
getdat 6 all levels: 2.11100000E+03 2.11200000E+03 2.11300000E+03 2.12100000E+03 2.12200000E+03 2.12300000E+03 2.21100000E+03 2.21200000E+03 2.21300000E+03 2.22100000E+03 2.22200000E+03 2.22300000E+03
getdat 12 level 2: 3.21100000E+03 3.21200000E+03 3.21300000E+03 3.22100000E+03 3.22200000E+03 3.22300000E+03
getsdat 0 box: 1.21200000E+03 1.21300000E+03 1.22200000E+03 1.22300000E+03
new_gettra: 1.11200000E+03 2.11200000E+03 3.11200000E+03
getvars: 2 [time    ] [T       ]
getcfn: [series_cst          ]
 Error: Unknown time in getdat
getdat unknown time ierr: 2
 Error: data volume too large in x-direction
 3 2 3
getsdat beyond x ierr: 7
getdat level 3 ierr: 3
clscdf: 0
opncdf: 3 2 0 [time    ][T       ] [series_cst          ]
opncdf domain: -1.00000000E+01 3.00000000E+01 1.00000000E+03 1.00000000E+01 4.00000000E+01 8.00000000E+02
readcdf: 4 2 0 [series_cst          ]
readcdf domain: -1.00000000E+01 3.00000000E+01 1.00000000E+03 0.00000000E+00 1.00000000E+01 4.00000000E+01 8.00000000E+02 1.80000000E+01
getcdf name: [W       ]
getcdf ndim sizes: 3 4 3 2 0
getcdf min max stag missing: 0.00000000E+00 0.00000000E+00 0.00000000E+00 3.00000000E+00 2.00000000E+00 1.00000000E+00 0.00000000E+00 0.00000000E+00 5.00000000E-01 -1.00000000E+00
getcdf data: 1.11000000E+02 1.12000000E+02 1.13000000E+02 1.14000000E+02 1.21000000E+02 1.22000000E+02 1.23000000E+02 1.24000000E+02 1.31000000E+02 1.32000000E+02 1.33000000E+02 1.34000000E+02 2.11000000E+02 2.12000000E+02 2.13000000E+02 2.14000000E+02 2.21000000E+02 2.22000000E+02 2.23000000E+02 2.24000000E+02 2.31000000E+02 2.32000000E+02 2.33000000E+02 2.34000000E+02
getstart whole: 2025 1 31 18 45 0
getlevs nz: 2 0
getlevs: 0.00000000E+00 1.05000000E+01 1.00000000E+00 2.50000000E-01 5.25000000E+00 2.00000000E+01 5.00000000E-01 1.25000000E-01
getgrid getpole: 1.00000000E+01 1.00000000E+01 -1.70000000E+02 3.25000000E+01
getdattyp getstart: 1 2026 12 22 6 30 0
glob getlevs: 0.00000000E+00 1.05000000E+01 5.00000000E-01 1.25000000E-01
glob getgrid getpole: 1.00000000E+01 1.00000000E+01 -1.70000000E+02 3.25000000E+01
lm getstart: 2024 2 29 12 0 0
lm getcfn: [lm_cst              ]
getmc2grid: -1.70500000E+02 3.22500000E+01 1.00000001E-01 1.00000000E+00 4.50000000E+01 -3.50000000E+00
)";

// Who wrote the files that the Fortran client reads.
class FortranReads : public DataFileTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(FortranReads, EveryFamilyBack) {
  if (std::string(GetParam()) == "fortran") {
    run_families(dir_.path(), "write");
  } else {
    write_with_cpp(dir_.path());
  }
  write_mc2(dir_);
  EXPECT_EQ(run_families(dir_.path(), "read"), expected_lines);
}

INSTANTIATE_TEST_SUITE_P(Writers, FortranReads, ::testing::Values("fortran", "cpp"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

}  // namespace
}  // namespace tonguescan::testing
