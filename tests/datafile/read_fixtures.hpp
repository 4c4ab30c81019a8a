#pragma once
// CDL of the files the readers must handle or refuse. Each is turned into a
// netCDF file with ncgen at test time (make_nc in read_support.hpp).
#include <string>

namespace tonguescan::testing {

// Value stored at x i, y j, level k, time index n (all counted from 1) in the
// series files below: every value tells where it came from.
inline float series_value(int i, int j, int k, int n) { return static_cast<float>(1000 * n + 100 * k + 10 * j + i); }

// A data file in the layout the library writes: "T" on 3 x 2 x 2 points and
// the unlimited time axis holding `times` (CDL list, may be empty), with the
// four-axis domain and a constants file name.
inline std::string cdl_series(const std::string& times, int ntimes) {
  std::string t_values;
  for (int n = 1; n <= ntimes; ++n)
    for (int k = 1; k <= 2; ++k)
      for (int j = 1; j <= 2; ++j)
        for (int i = 1; i <= 3; ++i) {
          if (!t_values.empty()) t_values += ", ";
          t_values += std::to_string(static_cast<int>(series_value(i, j, k, n)));
        }
  std::string data;
  if (ntimes > 0) data = "data:\n time = " + times + " ;\n T = " + t_values + " ;\n";
  return R"(netcdf series {
dimensions:
	dimx_T = 3 ;
	dimy_T = 2 ;
	dimz_T = 2 ;
	time = UNLIMITED ;
variables:
	float time(time) ;
	float T(time, dimz_T, dimy_T, dimx_T) ;
		T:xmin = -10.f ;
		T:xmax = 10.f ;
		T:xstag = 0.f ;
		T:ymin = 30.f ;
		T:ymax = 40.f ;
		T:ystag = 0.f ;
		T:zmin = 1000.f ;
		T:zmax = 800.f ;
		T:zstag = 0.5f ;
		T:missing_data = -999.99f ;

// global attributes:
		:domxmin = -10.f ;
		:domxmax = 10.f ;
		:domymin = 30.f ;
		:domymax = 40.f ;
		:domzmin = 1000.f ;
		:domzmax = 800.f ;
		:domamin = 0.f ;
		:domamax = 18.f ;
		:constants_file_name = "series_cst" ;
)" + data +
         "}\n";
}

// "time" holds 6 at indices 2 and 5.
inline std::string cdl_repeated_times() { return cdl_series("0, 6, 12, 18, 6", 5); }

// An integer and a text variable beside a float one.
inline const char* const cdl_foreign_types = R"(netcdf foreign {
dimensions:
	dimx_T = 3 ;
	dimy_T = 2 ;
variables:
	float T(dimy_T, dimx_T) ;
		T:xmin = 0.f ;
		T:xmax = 2.f ;
		T:xstag = 0.f ;
		T:ymin = 0.f ;
		T:ymax = 1.f ;
		T:ystag = 0.f ;
		T:missing_data = -999.99f ;
	int I(dimy_T, dimx_T) ;
		I:xmin = 0.f ;
		I:xmax = 2.f ;
		I:xstag = 0.f ;
		I:ymin = 0.f ;
		I:ymax = 1.f ;
		I:ystag = 0.f ;
		I:missing_data = -999.99f ;
	char C(dimx_T) ;

// global attributes:
		:domxmin = 0.f ;
		:domxmax = 2.f ;
		:domymin = 0.f ;
		:domymax = 1.f ;
		:constants_file_name = "foreign_cst" ;
data:
 T = 1, 2, 3, 4, 5, 6 ;
 I = 1, 2, 3, 4, 5, 6 ;
 C = "abc" ;
}
)";

// The y domain has its lower bound only.
inline const char* const cdl_domymin_only = R"(netcdf domy {
dimensions:
	dimx_T = 2 ;
variables:
	float T(dimx_T) ;

// global attributes:
		:domxmin = 0.f ;
		:domxmax = 1.f ;
		:domymin = 5.f ;
		:constants_file_name = "domy_cst" ;
}
)";

// A three-axis variable and no time axis at all.
inline const char* const cdl_no_time = R"(netcdf notime {
dimensions:
	dimx_T = 3 ;
	dimy_T = 2 ;
	dimz_T = 2 ;
variables:
	float T(dimz_T, dimy_T, dimx_T) ;
		T:xmin = 0.f ;
		T:xmax = 2.f ;
		T:xstag = 0.f ;
		T:ymin = 0.f ;
		T:ymax = 1.f ;
		T:ystag = 0.f ;
		T:zmin = 0.f ;
		T:zmax = 1.f ;
		T:zstag = 0.f ;
		T:missing_data = -999.99f ;
data:
 T = 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12 ;
}
)";

// The unlimited "time" dimension without the "time" variable.
inline const char* const cdl_time_dimension_only = R"(netcdf timedim {
dimensions:
	dimx_T = 3 ;
	dimy_T = 2 ;
	dimz_T = 2 ;
	time = UNLIMITED ;
variables:
	float T(time, dimz_T, dimy_T, dimx_T) ;
		T:xmin = 0.f ;
		T:xmax = 2.f ;
		T:xstag = 0.f ;
		T:ymin = 0.f ;
		T:ymax = 1.f ;
		T:ystag = 0.f ;
		T:zmin = 0.f ;
		T:zmax = 1.f ;
		T:zstag = 0.f ;
		T:missing_data = -999.99f ;
data:
 T = 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12 ;
}
)";

// "time" stored as text: no stored time can be read as a float.
inline const char* const cdl_text_time = R"(netcdf texttime {
dimensions:
	dimx_T = 3 ;
	dimy_T = 2 ;
	dimz_T = 2 ;
	time = UNLIMITED ;
variables:
	char time(time) ;
	float T(time, dimz_T, dimy_T, dimx_T) ;
		T:xmin = 0.f ;
		T:xmax = 2.f ;
		T:xstag = 0.f ;
		T:ymin = 0.f ;
		T:ymax = 1.f ;
		T:ystag = 0.f ;
		T:zmin = 0.f ;
		T:zmax = 1.f ;
		T:zstag = 0.f ;
		T:missing_data = -999.99f ;
data:
 time = "ab" ;
}
)";

// "T" lacks its "zstag" attribute.
inline const char* const cdl_no_zstag = R"(netcdf nozstag {
dimensions:
	dimx_T = 3 ;
	dimy_T = 2 ;
	dimz_T = 2 ;
variables:
	float T(dimz_T, dimy_T, dimx_T) ;
		T:xmin = 0.f ;
		T:xmax = 2.f ;
		T:xstag = 0.f ;
		T:ymin = 0.f ;
		T:ymax = 1.f ;
		T:ystag = 0.f ;
		T:zmin = 0.f ;
		T:zmax = 1.f ;
		T:missing_data = -999.99f ;
data:
 T = 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12 ;
}
)";

// "T" with a text "xmin" and no "xstag": a reader meets the fault of the
// attribute it reads first.
inline const char* const cdl_text_xmin_no_xstag = R"(netcdf order {
dimensions:
	dimx_T = 2 ;
variables:
	float T(dimx_T) ;
		T:xmin = "text" ;
		T:xmax = 1.f ;
		T:missing_data = 0.f ;
}
)";

// A float variable on five axes: outside the convention.
inline const char* const cdl_five_axes = R"(netcdf five {
dimensions:
	d1 = 2 ;
	d2 = 1 ;
variables:
	float A(d1) ;
	float F5(d2, d2, d2, d2, d1) ;
		F5:xmin = 0.f ;
		F5:xmax = 1.f ;
		F5:xstag = 0.f ;
		F5:ymin = 0.f ;
		F5:ymax = 1.f ;
		F5:ystag = 0.f ;
		F5:zmin = 0.f ;
		F5:zmax = 1.f ;
		F5:zstag = 0.f ;
		F5:missing_data = -999.99f ;
	float B(d1) ;

// global attributes:
		:domxmin = 0.f ;
		:domxmax = 1.f ;
}
)";

// Constants files.

// The start date without "starts".
inline const char* const cdl_start_without_starts = R"(netcdf nostarts {
variables:
	int starty ;
	int startm ;
	int startd ;
	int starth ;
data:
 starty = 1999 ;
 startm = 12 ;
 startd = 31 ;
 starth = 18 ;
}
)";

// "starty" missing, the rest present.
inline const char* const cdl_start_without_starty = R"(netcdf nostarty {
variables:
	int startm ;
	int startd ;
	int starth ;
	int starts ;
data:
 startm = 1 ;
 startd = 2 ;
 starth = 3 ;
 starts = 4 ;
}
)";

// "startd" of a type no integer can be read from.
inline const char* const cdl_start_text_startd = R"(netcdf textstartd {
variables:
	int starty ;
	int startm ;
	char startd ;
	int starth ;
	int starts ;
data:
 starty = 2001 ;
 startm = 2 ;
 startd = "x" ;
 starth = 6 ;
 starts = 30 ;
}
)";

// The level coefficients on a dimension not named "nz".
inline const char* const cdl_levels_without_nz = R"(netcdf nonz {
dimensions:
	levels = 2 ;
variables:
	float aklev(levels) ;
	float bklev(levels) ;
	float aklay(levels) ;
	float bklay(levels) ;
data:
 aklev = 1, 2 ;
 bklev = 3, 4 ;
 aklay = 5, 6 ;
 bklay = 7, 8 ;
}
)";

// "nz" and three of the four level arrays.
inline const char* const cdl_levels_without_bklay = R"(netcdf nobklay {
dimensions:
	nz = 2 ;
variables:
	float aklev(nz) ;
	float bklev(nz) ;
	float aklay(nz) ;
data:
 aklev = 1, 2 ;
 bklev = 3, 4 ;
 aklay = 5, 6 ;
}
)";

// Map-projection constants in assorted stored types.
inline const char* const cdl_mc2 = R"(netcdf mc2 {
variables:
	double polx ;
	int poly ;
	float delx ;
	short shem ;
	double phi0 ;
	float lam0 ;
data:
 polx = 0.1 ;
 poly = -7 ;
 delx = 2.5 ;
 shem = 1 ;
 phi0 = 60.25 ;
 lam0 = -10.5 ;
}
)";

// The same without "shem".
inline const char* const cdl_mc2_without_shem = R"(netcdf mc2noshem {
variables:
	double polx ;
	int poly ;
	float delx ;
	double phi0 ;
	float lam0 ;
data:
 polx = 0.1 ;
 poly = -7 ;
 delx = 2.5 ;
 phi0 = 60.25 ;
 lam0 = -10.5 ;
}
)";

}  // namespace tonguescan::testing
