// The streamer table in a netCDF file, read back by ncdump.
#include <gtest/gtest.h>
#include <netcdf.h>

#include <algorithm>
#include <span>
#include <string>
#include <vector>

#include "measures/streamer_table_nc.hpp"
#include "support/scratch_dir.hpp"

namespace tonguescan {
namespace {

// Streamer tables are written through the netCDF library into files in a scratch directory, then
// checked as the text that ncdump prints. run_of builds the input: identity fields per run, plus
// one record per entry of numbers, with its area, cells and tilt derived from that number. Each
// test creates the file, hands its open id to the table writer and closes it itself. The close has
// to come before ncdump, because the library may still hold buffered data until then. Expected
// texts are searched for as substrings of the dump.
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
    // Number 2 is the one anticyclonic case: run_of with {1, 2} gives areas 1000.5 and 2001, cells
    // 10 and 20, and tilts cyclonic, anticyclonic.
    s.tilt = n == 2 ? Tilt::anticyclonic : Tilt::cyclonic;
    s.cells = 10 * n;
    r.streamers.push_back(s);
  }
  return r;
}

// args goes through a shell, so callers put the path in single quotes. The check is an EXPECT
// because a fatal ASSERT cannot be used in a function that returns a value; after a failure the
// caller still gets whatever was captured.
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
  // Two, zero and one streamers make three rows. The middle run has none, so its level 315 and its
  // time 30 must not show up in the table.
  const std::vector<MeasuredRun> runs{run_of("nh", 320, "2021-01-16 00", {1, 2}),
                                      run_of("sh", 315, "2021-01-17 06", {}), run_of("sh", 330, "2021-01-18 12", {1})};
  // One time per run, not per row: the writer repeats it for each streamer of the run, which gives
  // 0, 0, 60.
  const std::vector<double> time{0.0, 30.0, 60.0};
  ASSERT_EQ(write_streamer_table(ncid, runs, time, "hours since 2021-01-16 00:00:00", "standard"), NC_NOERR);
  ASSERT_EQ(nc_close(ncid), NC_NOERR);

  const std::string header = ncdump("-h '" + path + "'");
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
  // ncdump prints a char variable as one quoted string per row, each on its own indented line,
  // hence the line breaks in the expected texts. Whole doubles print without a decimal point, so
  // 1000.5 * 2 reads 2001.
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
  const std::vector<MeasuredRun> runs{run_of("nh", 320, "", {})};
  ASSERT_EQ(write_streamer_table(ncid, runs, std::vector<double>{0.0}, "days since 2000-01-01", "standard"), NC_NOERR);
  ASSERT_EQ(nc_close(ncid), NC_NOERR);
  // NC_UNLIMITED is the length 0, so a dimension defined for zero rows becomes an unlimited one
  // with no records yet.
  EXPECT_NE(ncdump("-h '" + path + "'").find("streamer = UNLIMITED ; // (0 currently)"), std::string::npos);

  // A classic file has room for one unlimited dimension: its own time axis.
  const std::string timed = (dir / "timed.nc").string();
  ASSERT_EQ(nc_create(timed.c_str(), NC_CLOBBER, &ncid), NC_NOERR);
  int time_dim = -1;
  ASSERT_EQ(nc_def_dim(ncid, "time", NC_UNLIMITED, &time_dim), NC_NOERR);
  // With the unlimited dimension already taken, the empty table is left out altogether, and that
  // still counts as success.
  ASSERT_EQ(write_streamer_table(ncid, runs, std::vector<double>{0.0}, "days since 2000-01-01", "standard"), NC_NOERR);
  ASSERT_EQ(nc_close(ncid), NC_NOERR);
  const std::string header = ncdump("-h '" + timed + "'");
  // The dump's first line holds the file's base name, so that name must not contain "streamer" or
  // this search would find it.
  EXPECT_EQ(header.find("streamer"), std::string::npos) << header;
  EXPECT_NE(header.find("time = UNLIMITED"), std::string::npos) << header;
}

// A climatology's file: netCDF-4, its grids already written (data mode),
// time unlimited; and one without a time axis, whose table has no time.
TEST(StreamerTableNc, BesideTheGridsOfAFileBeingWritten) {
  testing::ScratchDir dir;
  for (const bool timed : {true, false}) {
    SCOPED_TRACE(timed ? "time axis" : "no time axis");
    const std::string path = (dir / (timed ? "cf.nc" : "untimed.nc")).string();
    int ncid = -1, time_dim = -1, time_var = -1;
    ASSERT_EQ(nc_create(path.c_str(), NC_CLOBBER | NC_NETCDF4, &ncid), NC_NOERR);
    ASSERT_EQ(nc_def_dim(ncid, "time", NC_UNLIMITED, &time_dim), NC_NOERR);
    ASSERT_EQ(nc_def_var(ncid, "time", NC_DOUBLE, 1, &time_dim, &time_var), NC_NOERR);
    // Ends define mode, so the writer receives the file in data mode and has to add its own
    // dimensions and variables from there.
    ASSERT_EQ(nc_enddef(ncid), NC_NOERR);
    const double t[2] = {6.0, 12.0};
    const std::size_t start = 0, count = 2;
    ASSERT_EQ(nc_put_vara_double(ncid, time_var, &start, &count, t), NC_NOERR);
    const std::vector<MeasuredRun> runs{run_of("nh", 320, "2021-01-16 06", {1}),
                                        run_of("sh", 320, "2021-01-16 12", {1, 2})};
    // Both passes create the time axis; what differs is the null units and calendar, which must
    // leave out the streamer_time column.
    ASSERT_EQ(write_streamer_table(ncid, runs, std::vector<double>{6.0, 12.0},
                                   timed ? "hours since 2021-01-16 00:00:00" : nullptr, timed ? "standard" : nullptr),
              NC_NOERR);
    ASSERT_EQ(nc_close(ncid), NC_NOERR);
    const std::string header = ncdump("-h '" + path + "'");
    EXPECT_NE(header.find("streamer = 3 ;"), std::string::npos) << header;
    EXPECT_NE(header.find("time = UNLIMITED ; // (2 currently)"), std::string::npos) << header;
    EXPECT_EQ(header.find("double streamer_time(streamer) ;") != std::string::npos, timed) << header;
    // Broader than the check before it: without units no trace of the name may remain, be it a
    // variable of another type or an attribute.
    EXPECT_EQ(header.find("streamer_time") != std::string::npos, timed) << header;
    const std::string data = ncdump("-v time,streamer_number,streamer_level '" + path + "'");
    EXPECT_NE(data.find("time = 6, 12 ;"), std::string::npos) << data;
    EXPECT_NE(data.find("streamer_number = 1, 1, 2 ;"), std::string::npos) << data;
    if (timed) {
      EXPECT_NE(ncdump("-v streamer_time '" + path + "'").find("streamer_time = 6, 12, 12 ;"), std::string::npos);
    }
  }
}

// A table defined from its shape and written a batch of runs at a time
// (as a climatology writes it from its rows on disk) is the table written
// in one go, whatever the batches: the rows land at their offsets, the
// longest text of each column (here a late run's) sizes its column, and
// contents columns follow the rows.
TEST(StreamerTableNc, InBatchesTheSameAsInOneGo) {
  testing::ScratchDir dir;
  std::vector<MeasuredRun> runs;
  std::vector<double> time;
  for (int r = 0; r < 7; ++r) {
    // Parentheses make r % 3 zeros rather than a list of two values. The runs get 0, 1, 2, 0, 1,
    // 2, 0 streamers, six rows in all; the loop below then numbers them from 1, while area and
    // cells stay 0.
    runs.push_back(run_of(r % 2 ? "sh" : "nh", 300 + r, "2021-01-16 00", std::vector<int>(r % 3, 0)));
    for (std::size_t s = 0; s < runs.back().streamers.size(); ++s) {
      runs.back().streamers[s].number = static_cast<int>(s) + 1;
      // One value for each name in contents below, in the same order: u_mean, then u_max.
      runs.back().streamers[s].contents = {0.25 * r, -1.0 * static_cast<double>(s)};
    }
    time.push_back(6.0 * r);
  }
  // Run 5 has two streamers, so this 42-character text reaches the table. In small batches it
  // comes late, after the column's width is fixed.
  runs[5].identity.input = "a much longer name of the contour file.txt";
  const std::vector<std::string> contents{"u_mean", "u_max"};
  // Batch 0 stands for the single call; any other value is the number of runs per put.
  const auto make = [&](const std::string& name, std::size_t batch) {
    const std::string path = (dir / name).string();
    int ncid = -1;
    EXPECT_EQ(nc_create(path.c_str(), NC_CLOBBER | NC_NETCDF4, &ncid), NC_NOERR);
    if (batch == 0) {
      EXPECT_EQ(write_streamer_table(ncid, runs, time, "hours since 2021-01-16 00:00:00", "standard", contents),
                NC_NOERR);
    } else {
      StreamerTableShape shape;
      // The shape must see every run before define, since it settles the row count and text widths
      // that the batches then fill.
      for (const MeasuredRun& r : runs) shape.add(r);
      StreamerTableNcWriter writer;
      EXPECT_EQ(writer.define(ncid, shape, "hours since 2021-01-16 00:00:00", "standard", contents), NC_NOERR);
      for (std::size_t a = 0; a < runs.size(); a += batch) {
        // The last batch may be short: seven runs by twos go as 2, 2, 2, 1. Runs and times are cut
        // at the same bounds to stay paired.
        const std::size_t n = std::min(batch, runs.size() - a);
        EXPECT_EQ(writer.put(std::span(runs).subspan(a, n), std::span(time).subspan(a, n)), NC_NOERR);
      }
    }
    EXPECT_EQ(nc_close(ncid), NC_NOERR);
    std::string dump = ncdump("'" + path + "'");
    // substr throws if the dump has no brace, as when ncdump printed nothing.
    return dump.substr(dump.find('{'));  // past the file's name
  };
  const std::string whole = make("whole.nc", 0);
  EXPECT_NE(whole.find("streamer_input_strlen = 42 ;"), std::string::npos) << whole;
  // Rows come from runs 1, 2, 4 and 5 with s = 0; 0, 1; 0; 0, 1. Multiplying -1.0 by zero gives
  // negative zero, which prints as -0.
  EXPECT_NE(whole.find("streamer_u_max = -0, -0, -1, -0, -0, -1 ;"), std::string::npos) << whole;
  // Batches of one include runs without rows, whose put must succeed too; seven puts everything at
  // once.
  for (const std::size_t batch : {1u, 2u, 3u, 7u}) {
    SCOPED_TRACE(batch);
    EXPECT_EQ(make("batch" + std::to_string(batch) + ".nc", batch), whole);
  }

  // Runs other than those of the shape: a text longer than its column is
  // refused, not cut.
  const std::string path = (dir / "other.nc").string();
  int ncid = -1;
  ASSERT_EQ(nc_create(path.c_str(), NC_CLOBBER | NC_NETCDF4, &ncid), NC_NOERR);
  StreamerTableShape shape;
  shape.add(runs[1]);
  StreamerTableNcWriter writer;
  ASSERT_EQ(writer.define(ncid, shape, nullptr, nullptr), NC_NOERR);
  // The shape knew only the 12 characters of "contours.txt", and run 5 brings 42. The times are
  // empty because null units define no time column.
  EXPECT_NE(writer.put(std::span(runs).subspan(5, 1), {}), NC_NOERR);
  ASSERT_EQ(nc_close(ncid), NC_NOERR);
}

TEST(StreamerTableNc, ReportsAFailingCall) {
  testing::ScratchDir dir;
  const std::string path = (dir / "clash.nc").string();
  int ncid = -1;
  ASSERT_EQ(nc_create(path.c_str(), NC_CLOBBER, &ncid), NC_NOERR);
  int dim = -1;
  ASSERT_EQ(nc_def_dim(ncid, "streamer", 4, &dim), NC_NOERR);  // name already taken
  const std::vector<MeasuredRun> runs{run_of("nh", 320, "", {1})};
  // The library's own error code must come back unchanged, not a general failure value.
  EXPECT_EQ(write_streamer_table(ncid, runs, std::vector<double>{0.0}, "days since 2000-01-01", "standard"),
            NC_ENAMEINUSE);
  nc_close(ncid);
}

}  // namespace
}  // namespace tonguescan
