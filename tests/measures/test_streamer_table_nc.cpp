// The streamer table in a netCDF file, read back by ncdump.
#include <gtest/gtest.h>
#include <netcdf.h>

#include <string>
#include <vector>

#include "measures/streamer_table_nc.hpp"
#include "support/scratch_dir.hpp"

namespace tonguescan {
namespace {

// Builds a run whose streamer values follow from their numbers, so expected cells can be worked
// out by hand: number 2 gives area 2001, 20 cells and the anticyclonic tilt, while other numbers
// give the cyclonic one. An empty `numbers` gives a run without streamers.
MeasuredRun run_of(const char* hem, int level, const char* date, std::vector<int> numbers) {
  MeasuredRun r;
  r.identity.input = "contours.txt";
  r.identity.output = "cells.txt";
  r.identity.hemisphere = hem;
  r.identity.level = level;
  r.identity.threshold = 2.0f;
  r.identity.sense = "outside";
  r.identity.date = date;
  for (int n : numbers) {
    StreamerRecord s;
    s.number = n;
    s.area_km2 = 1000.5 * n;
    s.tilt = n == 2 ? Tilt::anticyclonic : Tilt::cyclonic;
    s.cells = 10 * n;
    r.streamers.push_back(s);
  }
  return r;
}

// `args` pass through the shell, which is why callers put single quotes round the path. A non-zero
// exit status is recorded as a failure, but the test goes on with whatever was printed.
std::string ncdump(const std::string& args) {
  std::string out;
  EXPECT_EQ(testing::run_command("ncdump " + args, &out), 0);
  return out;
}

TEST(StreamerTableNc, RowsOfEveryRunInOrder) {
  testing::ScratchDir dir;
  const std::string path = (dir / "clim.nc").string();
  int ncid = -1;
  ASSERT_EQ(nc_create(path.c_str(), NC_CLOBBER, &ncid), NC_NOERR);
  // The file's own axes stay untouched beside the table.
  int time_dim = -1;
  ASSERT_EQ(nc_def_dim(ncid, "time", 2, &time_dim), NC_NOERR);
  // The middle run has no streamers, so its level 315 must appear in no row: 2 + 0 + 1 streamers
  // make the 3 rows expected below.
  const std::vector<MeasuredRun> runs{run_of("nh", 320, "2021-01-16 00", {1, 2}),
                                      run_of("sh", 315, "2021-01-17 06", {}), run_of("sh", 330, "2021-01-18 12", {1})};
  // One time per run, not per row. The first run's 0 is repeated for its two streamers and the
  // empty run's 30 drops out, giving 0, 0, 60.
  const std::vector<double> time{0.0, 30.0, 60.0};
  ASSERT_EQ(write_streamer_table(ncid, runs, time, "hours since 2021-01-16 00:00:00", "standard"), NC_NOERR);
  // Closing flushes the file to disk; ncdump is another process and could otherwise see it
  // incomplete.
  ASSERT_EQ(nc_close(ncid), NC_NOERR);

  const std::string header = ncdump("-h '" + path + "'");
  // These are substrings of ncdump's text, so spacing and punctuation must match its format
  // exactly.
  for (const char* want :
       {"streamer = 3 ;", "time = 2 ;", "double streamer_time(streamer) ;",
        "streamer_time:units = \"hours since 2021-01-16 00:00:00\" ;", "streamer_time:calendar = \"standard\" ;",
        "int streamer_level(streamer) ;", "char streamer_hemisphere(streamer, streamer_hemisphere_strlen) ;",
        "double streamer_area_km2(streamer) ;", "streamer_area_km2:units = \"km2\" ;",
        "streamer_centroid_lat:units = \"degrees_north\" ;", "int streamer_cells(streamer) ;"}) {
    EXPECT_NE(header.find(want), std::string::npos) << want << "\n" << header;
  }
  const std::string data = ncdump(
      "-v streamer_time,streamer_level,streamer_hemisphere,streamer_number,streamer_tilt,"
      "streamer_area_km2,streamer_date '" +
      path + "'");
  // The second area is 1000.5 * 2, which ncdump prints as 2001 without a decimal point.
  for (const char* want :
       {"streamer_time = 0, 0, 60 ;", "streamer_level = 320, 320, 330 ;",
        "streamer_hemisphere =\n  \"nh\",\n  \"nh\",\n  \"sh\" ;", "streamer_number = 1, 2, 1 ;",
        "\"cyclonic\",\n  \"anticyclonic\",\n  \"cyclonic\" ;", "streamer_area_km2 = 1000.5, 2001, 1000.5 ;",
        "\"2021-01-16 00\",\n  \"2021-01-16 00\",\n  \"2021-01-18 12\" ;"}) {
    EXPECT_NE(data.find(want), std::string::npos) << want << "\n" << data;
  }
}

TEST(StreamerTableNc, NoStreamersGiveAnEmptyTable) {
  testing::ScratchDir dir;
  const std::string path = (dir / "empty.nc").string();
  int ncid = -1;
  ASSERT_EQ(nc_create(path.c_str(), NC_CLOBBER, &ncid), NC_NOERR);
  // One run without streamers, not an empty list of runs: the table has a time to go with it but
  // no row.
  const std::vector<MeasuredRun> runs{run_of("nh", 320, "", {})};
  ASSERT_EQ(write_streamer_table(ncid, runs, std::vector<double>{0.0}, "days since 2000-01-01", "standard"), NC_NOERR);
  ASSERT_EQ(nc_close(ncid), NC_NOERR);
  // In netCDF a dimension length of 0 means NC_UNLIMITED, so a table without rows shows up as an
  // unlimited dimension holding 0 records.
  EXPECT_NE(ncdump("-h '" + path + "'").find("streamer = UNLIMITED ; // (0 currently)"), std::string::npos);

  // A classic file has room for one unlimited dimension: its own time axis.
  const std::string timed = (dir / "timed.nc").string();
  ASSERT_EQ(nc_create(timed.c_str(), NC_CLOBBER, &ncid), NC_NOERR);
  int time_dim = -1;
  ASSERT_EQ(nc_def_dim(ncid, "time", NC_UNLIMITED, &time_dim), NC_NOERR);
  // With the unlimited dimension taken, the call must still succeed but leave the table out. The
  // search below is for the bare word, so it covers dimension, variables and attributes alike.
  ASSERT_EQ(write_streamer_table(ncid, runs, std::vector<double>{0.0}, "days since 2000-01-01", "standard"), NC_NOERR);
  ASSERT_EQ(nc_close(ncid), NC_NOERR);
  const std::string header = ncdump("-h '" + timed + "'");
  EXPECT_EQ(header.find("streamer"), std::string::npos) << header;
  EXPECT_NE(header.find("time = UNLIMITED"), std::string::npos) << header;
}

// A climatology's file: netCDF-4, its grids already written (data mode),
// time unlimited; and one without a time axis, whose table has no time.
TEST(StreamerTableNc, BesideTheGridsOfAFileBeingWritten) {
  testing::ScratchDir dir;
  // Both passes define the same time axis in the file; they differ in the units and calendar given
  // to the writer, which are null in the second.
  for (const bool timed : {true, false}) {
    SCOPED_TRACE(timed ? "time axis" : "no time axis");
    const std::string path = (dir / (timed ? "cf.nc" : "untimed.nc")).string();
    int ncid = -1, time_dim = -1, time_var = -1;
    ASSERT_EQ(nc_create(path.c_str(), NC_CLOBBER | NC_NETCDF4, &ncid), NC_NOERR);
    ASSERT_EQ(nc_def_dim(ncid, "time", NC_UNLIMITED, &time_dim), NC_NOERR);
    ASSERT_EQ(nc_def_var(ncid, "time", NC_DOUBLE, 1, &time_dim, &time_var), NC_NOERR);
    // Leaves define mode, so the writer is handed a file in data mode, unlike in the tests above.
    ASSERT_EQ(nc_enddef(ncid), NC_NOERR);
    const double t[2] = {6.0, 12.0};
    const std::size_t start = 0, count = 2;
    // Writing two values grows the unlimited time dimension to 2, the length that must still be
    // there once the table is added.
    ASSERT_EQ(nc_put_vara_double(ncid, time_var, &start, &count, t), NC_NOERR);
    const std::vector<MeasuredRun> runs{run_of("nh", 320, "2021-01-16 06", {1}),
                                        run_of("sh", 320, "2021-01-16 12", {1, 2})};
    ASSERT_EQ(write_streamer_table(ncid, runs, std::vector<double>{6.0, 12.0},
                                   timed ? "hours since 2021-01-16 00:00:00" : nullptr, timed ? "standard" : nullptr),
              NC_NOERR);
    ASSERT_EQ(nc_close(ncid), NC_NOERR);
    const std::string header = ncdump("-h '" + path + "'");
    EXPECT_NE(header.find("streamer = 3 ;"), std::string::npos) << header;
    EXPECT_NE(header.find("time = UNLIMITED ; // (2 currently)"), std::string::npos) << header;
    EXPECT_EQ(header.find("double streamer_time(streamer) ;") != std::string::npos, timed) << header;
    // Wider than the check before it: without units, no trace of the name may remain, whatever its
    // type or shape.
    EXPECT_EQ(header.find("streamer_time") != std::string::npos, timed) << header;
    const std::string data = ncdump("-v time,streamer_number,streamer_level '" + path + "'");
    EXPECT_NE(data.find("time = 6, 12 ;"), std::string::npos) << data;
    // Numbers start again in each run: 1 from the first, then 1 and 2 from the second.
    EXPECT_NE(data.find("streamer_number = 1, 1, 2 ;"), std::string::npos) << data;
    // ncdump fails when asked for a variable the file lacks, so this is read only in the timed
    // pass. The second run's 12 appears twice, once per streamer.
    if (timed) {
      EXPECT_NE(ncdump("-v streamer_time '" + path + "'").find("streamer_time = 6, 12, 12 ;"), std::string::npos);
    }
  }
}

TEST(StreamerTableNc, ReportsAFailingCall) {
  testing::ScratchDir dir;
  const std::string path = (dir / "clash.nc").string();
  int ncid = -1;
  ASSERT_EQ(nc_create(path.c_str(), NC_CLOBBER, &ncid), NC_NOERR);
  int dim = -1;
  ASSERT_EQ(nc_def_dim(ncid, "streamer", 4, &dim), NC_NOERR);  // name already taken
  // One streamer, so that there is a row to store and the clash over the dimension's name matters.
  const std::vector<MeasuredRun> runs{run_of("nh", 320, "", {1})};
  // The netCDF error code itself must reach the caller, not just some non-zero value.
  EXPECT_EQ(write_streamer_table(ncid, runs, std::vector<double>{0.0}, "days since 2000-01-01", "standard"),
            NC_ENAMEINUSE);
  nc_close(ncid);
}

}  // namespace
}  // namespace tonguescan
