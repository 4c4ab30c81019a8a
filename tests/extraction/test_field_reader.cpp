// The field reader on files made by ncgen: what it accepts and how it refuses.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <utility>

#include "extraction/field_error.hpp"
#include "extraction/field_reader.hpp"
#include "support/scratch_dir.hpp"

namespace tonguescan::extraction {
namespace {

using testing::ScratchDir;

// Writes `cdl` as a netCDF file with ncgen (classic, or netCDF-4 with kind 3).
std::string make_nc(const ScratchDir& dir, const std::string& name, const std::string& cdl, int kind = 1) {
  // The caller gives only the body (dimensions, variables, data); the enclosing netcdf NAME { } is
  // added here, so one name serves the CDL text, its file and the .nc file.
  dir.write(name + ".cdl", "netcdf " + name + " {\n" + cdl + "}\n");
  std::string path = (dir / (name + ".nc")).string();
  // Both paths are quoted for the shell, and 2>&1 brings ncgen's error text into the captured
  // output, where the failure message can show it.
  std::string cmd =
      "ncgen -k " + std::to_string(kind) + " -o '" + path + "' '" + (dir / (name + ".cdl")).string() + "' 2>&1";
  std::string out;
  // ADD_FAILURE records the failure without leaving the function, so the path is returned even
  // when ncgen made no file.
  if (testing::run_command(cmd, &out) != 0) ADD_FAILURE() << "ncgen: " << out;
  return path;
}

// Shared by the cases that need nothing special of their dimensions. A dimension that no variable
// uses does no harm, so a case may leave time or level alone. In the classic format the unlimited
// dimension has to come first in a variable, hence pv(time, lat, lon) in the cases below.
const char* kGoodDims = "dimensions:\n lon = 4 ; lat = 3 ; time = UNLIMITED ; level = 2 ;\n";

// One refused file: the body for make_nc, the variable to ask for, and a piece of the expected
// message. The piece may stand anywhere in the message; the prefix with path and variable is the
// same for each case and is checked in the loop.
struct BadCase {
  const char* name;
  std::string cdl;
  const char* variable;
  const char* message_part;
};

TEST(FieldReader, RefusesBadInputWithOneLineNamingFileAndVariable) {
  ScratchDir dir;
  // A sound coordinate pair, so that a case built on it is refused for its own defect and not for
  // its axes.
  const std::string coords =
      " float lon(lon) ; lon:units = \"degrees_east\" ;\n float lat(lat) ; lat:units = \"degrees_north\" ;\n";
  // Each file differs from a readable one in one respect. In no_longitude the variable is still
  // called lon but has no units, so the name alone must not make it a longitude. In irregular the
  // steps are 90, 110 and 70 degrees. In date_not_in_calendar no calendar is named, and 2001 is
  // not a leap year in the default one, so 29 February does not exist.
  const BadCase cases[] = {
      {"missing_variable",
       std::string(kGoodDims) + "variables:\n" + coords +
           " float pv(lat, lon) ;\n"
           "data:\n lon = 0, 90, 180, 270 ; lat = -45, 0, 45 ;\n",
       "absent", "not in the file"},
      {"no_longitude",
       std::string(kGoodDims) + "variables:\n float lon(lon) ;\n float lat(lat) ; lat:units = \"degrees_north\" ;\n"
                                " float pv(lat, lon) ;\ndata:\n lon = 0, 90, 180, 270 ; lat = -45, 0, 45 ;\n",
       "pv", "no longitude"},
      {"no_latitude_coordinate",
       "dimensions:\n lon = 4 ; lat = 3 ;\nvariables:\n float lon(lon) ; lon:units = \"degrees_east\" ;\n"
       " float pv(lat, lon) ;\ndata:\n lon = 0, 90, 180, 270 ;\n",
       "pv", "dimension lat has no coordinate"},
      {"irregular",
       std::string(kGoodDims) + "variables:\n" + coords +
           " float pv(lat, lon) ;\n"
           "data:\n lon = 0, 90, 200, 270 ; lat = -45, 0, 45 ;\n",
       "pv", "longitudes are not a regular grid"},
      {"unknown_calendar",
       std::string(kGoodDims) + "variables:\n" + coords +
           " double time(time) ; time:units = \"hours since 2000-01-01\" ; time:calendar = \"mayan\" ;\n"
           " float pv(time, lat, lon) ;\ndata:\n lon = 0, 90, 180, 270 ; lat = -45, 0, 45 ; time = 0 ;\n",
       "pv", "calendar \"mayan\" of time is not known"},
      {"bad_time_units",
       std::string(kGoodDims) + "variables:\n" + coords +
           " double time(time) ; time:units = \"fortnights since 2000-01-01\" ;\n"
           " float pv(time, lat, lon) ;\ndata:\n lon = 0, 90, 180, 270 ; lat = -45, 0, 45 ; time = 0 ;\n",
       "pv", "time units \"fortnights since 2000-01-01\" of time are not understood"},
      {"date_not_in_calendar",
       std::string(kGoodDims) + "variables:\n" + coords +
           " double time(time) ; time:units = \"days since 2001-02-29\" ;\n"
           " float pv(time, lat, lon) ;\ndata:\n lon = 0, 90, 180, 270 ; lat = -45, 0, 45 ; time = 0 ;\n",
       "pv", "are not understood"},
      // A variable named after a dimension but along a longer one is no
      // coordinate: read as one, its 300 values would overrun the 4 the
      // dimension has room for.
      {"coordinate_along_another_dimension",
       "dimensions:\n lon = 4 ; lat = 3 ; other = 300 ;\nvariables:\n float lon(other) ; lon:units = "
       "\"degrees_east\" ;\n float lat(lat) ; lat:units = \"degrees_north\" ;\n float pv(lat, lon) ;\n"
       "data:\n lat = -45, 0, 45 ;\n",
       "pv", "dimension lon has no coordinate variable"},
      {"text_variable", "dimensions:\n n = 4 ;\nvariables:\n char pv(n) ;\ndata:\n pv = \"abcd\" ;\n", "pv",
       "not numeric"},
  };
  for (const BadCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::string path = make_nc(dir, c.name, c.cdl);
    try {
      // Construction alone must throw: no field is read here, so a defect that showed up only in
      // read() would count as accepted.
      FieldReader r(path, c.variable);
      ADD_FAILURE() << "accepted";
    } catch (const FieldError& e) {
      std::string m = e.what();
      // rfind with position 0 can match only at the start, so this is a starts-with test: 0 means
      // that the message begins with path and variable.
      EXPECT_EQ(m.rfind(path + ": variable " + c.variable + ": ", 0), 0u) << m;
      EXPECT_NE(m.find(c.message_part), std::string::npos) << m;
      EXPECT_EQ(m.find('\n'), std::string::npos) << m;
    }
  }
  // Not netCDF at all, and no file.
  for (std::string path : {dir.write("text.nc", "this is not netCDF\n").string(), (dir / "none.nc").string()}) {
    try {
      // The first path is a text file under a .nc name, the second was not created. Both must give
      // the same kind of FieldError as the cases above.
      FieldReader r(path, "pv");
      ADD_FAILURE() << path << " accepted";
    } catch (const FieldError& e) {
      EXPECT_EQ(std::string(e.what()).rfind(path + ": variable pv: cannot be read as netCDF", 0), 0u) << e.what();
    }
  }
}

// Gives the text of the FieldError that construction throws, or an empty string when the file is
// accepted. Other exceptions pass through and fail the calling test.
std::string refusal(const std::string& path, const std::string& variable) {
  try {
    FieldReader reader(path, variable);
  } catch (const FieldError& e) {
    return e.what();
  }
  return "";
}

// A header may declare sizes the file does not hold: they are refused before
// anything of that size is allocated. Each bound is met on both sides.
TEST(FieldReader, RefusesSizesBeyondItsBoundsBeforeAllocating) {
  ScratchDir dir;
  // There is no data section, so the large sizes are declared and no values are given for them.
  // Kind 3 makes a netCDF-4 file.
  auto grid = [&](const std::string& name, int nx, int ny) {
    return make_nc(dir, name,
                   "dimensions:\n lon = " + std::to_string(nx) + " ; lat = " + std::to_string(ny) +
                       " ;\nvariables:\n float lon(lon) ; lon:units = \"degrees_east\" ;\n"
                       " float lat(lat) ; lat:units = \"degrees_north\" ;\n float pv(lat, lon) ;\n",
                   3);
  };
  // 2^26 + 16385 cells against 2^26: the second gets past the bound (and is
  // refused for its unwritten coordinates, which hold the fill value).
  EXPECT_NE(refusal(grid("over", 8193, 8193), "pv").find("larger than the 67108864 a field may have"),
            std::string::npos);
  // 8192 * 8192 is exactly 67108864, so the size passes. The default float fill value, about 1e37,
  // is then no latitude, and that later message shows that the size check was passed.
  EXPECT_NE(refusal(grid("at", 8192, 8192), "pv").find("latitude coordinate holds a value outside"), std::string::npos);
  // 16777217 is 2^24 + 1, one step too many. A single field has just 4 * 3 cells, so the bound on
  // the field size cannot be what refuses this file.
  const std::string time = make_nc(dir, "long_time",
                                   "dimensions:\n time = 16777217 ; lon = 4 ; lat = 3 ;\nvariables:\n"
                                   " double time(time) ; time:units = \"hours since 2000-01-01\" ;\n"
                                   " float pv(time, lat, lon) ;\n",
                                   3);
  EXPECT_NE(refusal(time, "pv").find("dimension time of 16777217 values is longer than the 16777216"),
            std::string::npos);
}

TEST(FieldReader, RefusesAClassicFileCutShortOfOneField) {
  ScratchDir dir;
  std::string lon, lat;
  // Writes 0 to 359 as a CDL list, the comma going before each number but the first; the next loop
  // does the same for -90 to 90.
  for (int i = 0; i < 360; ++i) lon += (i ? ", " : "") + std::to_string(i);
  for (int j = 0; j < 181; ++j) lat += (j ? ", " : "") + std::to_string(j - 90);
  const std::string path = make_nc(dir, "cut",
                                   "dimensions:\n lon = 360 ; lat = 181 ;\nvariables:\n"
                                   " float lon(lon) ; lon:units = \"degrees_east\" ;\n"
                                   " float lat(lat) ; lat:units = \"degrees_north\" ;\n double pv(lat, lon) ;\n"
                                   "data:\n lon = " +
                                       lon + " ;\n lat = " + lat + " ;\n");
  // The uncut file must be accepted first, otherwise the refusal below could have another cause
  // than the cut.
  EXPECT_EQ(refusal(path, "pv"), "");
  // The whole field of 8-byte values no longer fits in what is left: the
  // header claims more than the file holds.
  std::filesystem::resize_file(path, 360 * 181 * 8 - 1);
  // The file now has 360 * 181 * 8 - 1 = 521279 bytes, one fewer than the values of pv need by
  // themselves, before the header and the coordinates are counted.
  const std::string why = refusal(path, "pv");
  EXPECT_EQ(why.rfind(path + ": variable pv: cannot be read as netCDF", 0), 0u) << why;
}

TEST(FieldReader, DescendingLatitudesPackedValuesAndFills) {
  ScratchDir dir;
  // 0..360 with the closing column repeated, latitudes north to south,
  // shorts packed with scale and offset, one _FillValue and one missing_value.
  std::string path = make_nc(dir, "packed",
                             "dimensions:\n lon = 5 ; lat = 3 ; level = 2 ;\nvariables:\n"
                             " float lon(lon) ; lon:standard_name = \"longitude\" ;\n"
                             " double lat(lat) ; lat:axis = \"Y\" ;\n"
                             " float level(level) ; level:units = \"hPa\" ; level:positive = \"down\" ;\n"
                             " short z(level, lat, lon) ; z:scale_factor = 0.5 ; z:add_offset = 100. ;"
                             " z:_FillValue = -32767s ; z:missing_value = -32766s ;\n"
                             "data:\n lon = 0, 90, 180, 270, 360 ; lat = 60, 0, -60 ; level = 850, 500 ;\n"
                             " z = 1, 2, 3, 4, 1,  5, -32767, 7, 8, 5,  9, 10, 11, -32766, 9,\n"
                             "     20, 21, 22, 23, 20,  24, 25, 26, 27, 24,  28, 29, 30, 31, 28 ;\n",
                             3);
  FieldReader r(path, "z");
  EXPECT_TRUE(r.grid().periodic);
  // The file has five longitudes, but 360 repeats 0, so the grid keeps four and wraps round.
  ASSERT_EQ(r.grid().nx(), 4u);
  // Latitudes come out ascending whatever the file's order, so row j = 0 is the last row stored,
  // at 60 S.
  EXPECT_EQ(r.grid().lat, (std::vector<double>{-60, 0, 60}));
  ASSERT_TRUE(r.vertical());
  EXPECT_EQ(r.vertical()->units, "hPa");
  EXPECT_EQ(r.vertical()->values, (std::vector<double>{850, 500}));
  EXPECT_FALSE(r.time());
  // Without a time dimension the file counts as one step, read as t = 0.
  EXPECT_EQ(r.time_count(), 1u);
  HorizontalField f;
  r.read(0, 0, f);
  // southern row first: raw 9, 10, 11, missing
  EXPECT_EQ(f.at(0, 0), 104.5);
  // Raw 11 unpacks to 11 * 0.5 + 100 = 105.5. The two markers are compared as raw values: -32766
  // at (3, 0) and -32767 at (1, 1) must become NaN, not about -16283.
  EXPECT_EQ(f.at(2, 0), 105.5);
  EXPECT_TRUE(std::isnan(f.at(3, 0)));
  EXPECT_TRUE(std::isnan(f.at(1, 1)));
  // Row j = 2 is the first one stored, at 60 N: raw 4 gives 102.
  EXPECT_EQ(f.at(3, 2), 102.0);
  r.read(0, 1, f);
  // The second level goes into the same field object. Raw 20 gives 110, and cell (3, 0), NaN after
  // the first read, must now hold 31 * 0.5 + 100 = 115.5.
  EXPECT_EQ(f.at(0, 2), 110.0);
  EXPECT_EQ(f.at(3, 0), 115.5);
}

// The reader keeps the library's chunk cache only for chunks that span
// fields; whatever the layout, every field reads back as stored, in any
// order of reading (a chunk read again, one left half read).
TEST(FieldReader, EveryChunkLayoutGivesTheStoredFields) {
  ScratchDir dir;
  std::string values;
  // The 72 values count up from 0, so each equals its own position in the file and a misplaced one
  // tells where it came from.
  for (int v = 0; v < 3 * 2 * 3 * 4; ++v) values += (v ? ", " : "") + std::to_string(v);
  // Chunk lengths are in the order time, level, lat, lon. With 2, 2, 3, 4 a chunk spans two of the
  // three steps, so the last one is partly empty; with 1, 2, 2, 4 it spans both levels but two of
  // the three rows.
  const struct {
    const char* name;
    const char* chunks;  // "" for contiguous
  } layouts[] = {{"per_field", "1, 1, 3, 4"},
                 {"per_row", "1, 1, 1, 4"},
                 {"across_steps", "2, 2, 3, 4"},
                 {"across_levels", "1, 2, 2, 4"},
                 {"contiguous", ""}};
  for (const auto& layout : layouts) {
    SCOPED_TRACE(layout.name);
    // ncgen takes these underscore names as instructions for the storage of pv.
    const std::string storage = *layout.chunks ? std::string(" pv:_ChunkSizes = ") + layout.chunks + " ;"
                                               : std::string(" pv:_Storage = \"contiguous\" ;");
    // Time has a fixed length here, because netCDF-4 does not allow contiguous storage along an
    // unlimited dimension.
    const std::string path = make_nc(dir, layout.name,
                                     "dimensions:\n lon = 4 ; lat = 3 ; time = 3 ; level = 2 ;\nvariables:\n"
                                     " float lon(lon) ; lon:units = \"degrees_east\" ;\n"
                                     " float lat(lat) ; lat:units = \"degrees_north\" ;\n"
                                     " float level(level) ; level:axis = \"Z\" ;\n"
                                     " double time(time) ; time:units = \"hours since 2000-01-01\" ;\n"
                                     " float pv(time, level, lat, lon) ;" +
                                         storage +
                                         "\ndata:\n lon = 0, 90, 180, 270 ; lat = -45, 0, 45 ; level = 1, 2 ;"
                                         " time = 0, 6, 12 ;\n pv = " +
                                         values + " ;\n",
                                     3);
    FieldReader r(path, "pv");
    HorizontalField f;
    // All six fields are read, out of file order, and step 2 level 1 comes twice, the second time
    // after other fields have been read.
    for (const auto& [t, k] : {std::pair{2, 1}, {0, 0}, {2, 0}, {1, 1}, {2, 1}, {0, 1}, {1, 0}}) {
      r.read(static_cast<std::size_t>(t), static_cast<std::size_t>(k), f);
      // The expected value is the position in the file: step 2, level 1, row 2, column 3 gives ((2
      // * 2 + 1) * 3 + 2) * 4 + 3 = 71, the last value.
      for (std::size_t j = 0; j < 3; ++j)
        for (std::size_t i = 0; i < 4; ++i)
          ASSERT_EQ(f.at(i, j), static_cast<double>(((t * 2 + k) * 3 + static_cast<int>(j)) * 4 + static_cast<int>(i)))
              << "step " << t << " level " << k << " cell " << i << ", " << j;
    }
  }
}

TEST(FieldReader, PartialGridAndLonFastestEitherWay) {
  ScratchDir dir;
  // Longitudes as the slower dimension, covering only part of the circle.
  std::string path = make_nc(dir, "partial",
                             "dimensions:\n lon = 3 ; lat = 2 ;\nvariables:\n"
                             " float lon(lon) ; lon:units = \"degree_east\" ;\n"
                             " float lat(lat) ; lat:units = \"degrees_N\" ;\n"
                             " double t2(lon, lat) ;\n"
                             "data:\n lon = -10, 0, 10 ; lat = 30, 40 ;\n t2 = 1, 2, 3, 4, 5, NaN ;\n");
  FieldReader r(path, "t2");
  // The longitudes run from -10 to 10 and leave most of the circle open, so the grid must not
  // wrap.
  EXPECT_FALSE(r.grid().periodic);
  HorizontalField f;
  r.read(0, 0, f);
  EXPECT_EQ(f.at(0, 0), 1.0);
  // In t2(lon, lat) the latitude runs fastest, so the second stored value is the next latitude at
  // the same longitude. Read without swapping the axes, 2 would land in (1, 0), where 3 belongs.
  EXPECT_EQ(f.at(0, 1), 2.0);
  EXPECT_EQ(f.at(1, 0), 3.0);
  EXPECT_EQ(f.at(2, 0), 5.0);
  // A NaN stored in the file stays NaN, though the variable names no fill value.
  EXPECT_TRUE(std::isnan(f.at(2, 1)));
}

}  // namespace
}  // namespace tonguescan::extraction
