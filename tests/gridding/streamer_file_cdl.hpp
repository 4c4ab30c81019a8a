#pragma once
// What ncdump prints of the two files that tonguescan_in's call of
// writecdf2d writes: "STREAMER" on the whole globe at 1.5 degrees (241 x 121
// cells from -180, -90), one level at 1050, time 0. Written out by hand from
// the layout; shared by the grid output tests and the end-to-end run.
#include <string>

#include "datafile/write_support.hpp"

namespace tonguescan::testing {

// `ncdump -h` of the data file. cdl_name: the name ncdump gives the file (its
// base name without the last extension); constants_name: the data file's
// name as passed, with "_cst".
inline std::string streamer_file_header(const std::string& cdl_name, const std::string& constants_name) {
  return "netcdf " + cdl_name +
         " {\n"
         "dimensions:\n"
         "\tdimx_STREAMER = 241 ;\n"
         "\tdimy_STREAMER = 121 ;\n"
         "\tdimz_STREAMER = 1 ;\n"
         "\ttime = UNLIMITED ; // (1 currently)\n"
         "variables:\n"
         "\tfloat time(time) ;\n"
         "\tfloat STREAMER(time, dimz_STREAMER, dimy_STREAMER, dimx_STREAMER) ;\n"
         "\t\tSTREAMER:xmin = -180.f ;\n"
         "\t\tSTREAMER:xmax = 180.f ;\n"
         "\t\tSTREAMER:xstag = 0.f ;\n"
         "\t\tSTREAMER:ymin = -90.f ;\n"
         "\t\tSTREAMER:ymax = 90.f ;\n"
         "\t\tSTREAMER:ystag = 0.f ;\n"
         "\t\tSTREAMER:zmin = 1050.f ;\n"
         "\t\tSTREAMER:zmax = 1050.f ;\n"
         "\t\tSTREAMER:zstag = 0.f ;\n"
         "\t\tSTREAMER:missing_data = -999.99f ;\n"
         "\n"
         "// global attributes:\n"
         "\t\t:domxmin = -180.f ;\n"
         "\t\t:domxmax = 180.f ;\n"
         "\t\t:domymin = -90.f ;\n"
         "\t\t:domymax = 90.f ;\n"
         "\t\t:domzmin = 1050.f ;\n"
         "\t\t:domzmax = 1050.f ;\n"
         "\t\t:domamin = 0.f ;\n"
         "\t\t:domamax = 0.f ;\n"
         "\t\t:constants_file_name = \"" +
         constants_name +
         "\" ;\n"
         "}\n";
}

// `ncdump` of the constants file, whose ncdump name is cdl_name.
inline std::string streamer_constants_file(const std::string& cdl_name) {
  return constants_cdl_head(cdl_name, 241, 121, 1) +
         " pollon = 0 ;\n\n pollat = 90 ;\n\n"
         " aklev = 0 ;\n\n bklev = 0 ;\n\n aklay = 0 ;\n\n bklay = 0 ;\n\n"
         " lonmin = -180 ;\n\n lonmax = 180 ;\n\n latmin = -90 ;\n\n latmax = 90 ;\n\n"
         " dellon = 1.5 ;\n\n dellat = 1.5 ;\n\n"
         " starty = 0 ;\n\n startm = 0 ;\n\n startd = 0 ;\n\n starth = 0 ;\n\n starts = 0 ;\n\n"
         " dattyp = 1 ;\n\n datver = 0 ;\n\n cstver = 0 ;\n"
         "}\n";
}

}  // namespace tonguescan::testing
