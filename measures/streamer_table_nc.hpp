#pragma once
// The streamer table inside a netCDF file, beside whatever else the file
// holds: a dimension "streamer" of one entry per streamer and, along it, one
// variable per column of the table (measures/columns.hpp) named
// "streamer_<column>", plus "streamer_time" from the caller's time axis.
// Text columns are char arrays over a length dimension of their own
// ("streamer_<column>_strlen"); integers are int, other numbers double; each
// variable has a long_name and, where the quantity has one, units.

#include <cstddef>
#include <span>
#include <string>
#include <vector>

#include "datafile/cf_file.hpp"
#include "measures/measure_run.hpp"

namespace tonguescan {

// ncid: a netCDF file open for writing, in define or data mode. runs: the
// runs in the order of their rows; time_value[r]: the time of run r in
// `time_units` (with `calendar`, unless null), as the file's own time axis
// states them; no "streamer_time" when time_units is null (a file without a
// time axis). Defines the dimensions and variables, leaves define mode,
// writes every row, and returns with the file in data mode. Returns 0 or the first
// failing netCDF status (the file is then as that call left it). A run
// without streamers adds no row. A table without rows has an unlimited
// "streamer" dimension of length 0 (netCDF's only dimension of length 0);
// in a file of the classic formats that already has an unlimited dimension
// it is left out altogether.
// `contents`: the names of the columns of StreamerRecord::contents, each a
// double variable "streamer_<name>" with _FillValue NaN where a streamer
// has no value.
int write_streamer_table(int ncid, std::span<const MeasuredRun> runs, std::span<const double> time_value,
                         const char* time_units, const char* calendar, std::span<const std::string> contents = {});

// What the definitions of a table depend on, gathered run by run: so that a
// table too large to hold can be defined first and its rows written from
// where they are kept, a batch at a time, to the same file that
// write_streamer_table would give.
struct StreamerTableShape {
  std::size_t rows = 0;
  // Per column of measure_columns(): the longest text of a text column
  // (at least 1), 0 for the others.
  std::vector<std::size_t> text_length;
  StreamerTableShape();
  void add(const MeasuredRun& run);
};

// write_streamer_table in steps: define() (defines everything for `shape`
// and leaves define mode), then put() with every run in order, in batches;
// the runs put must add up to shape.rows rows. Each returns 0 or the first
// failing netCDF status.
class StreamerTableNcWriter {
 public:
  int define(int ncid, const StreamerTableShape& shape, const char* time_units, const char* calendar,
             std::span<const std::string> contents = {});
  int put(std::span<const MeasuredRun> runs, std::span<const double> time_value);

 private:
  struct ColumnVar {
    std::size_t column = 0;  // index into measure_columns()
    std::size_t kind = 0;    // index of the column's MeasureValue alternative
    int varid = -1;
    std::size_t strlen = 0;  // text columns
  };
  cf::Dataset nc_;
  int time_var_ = -1;
  std::size_t next_ = 0;  // the first row not yet written
  std::vector<ColumnVar> vars_;
  std::vector<int> contents_vars_;
};

}  // namespace tonguescan
