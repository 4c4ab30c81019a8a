#pragma once
// The streamer table inside a netCDF file, beside whatever else the file
// holds: a dimension "streamer" of one entry per streamer and, along it, one
// variable per column of the table (measures/columns.hpp) named
// "streamer_<column>", plus "streamer_time" from the caller's time axis.
// Text columns are char arrays over a length dimension of their own
// ("streamer_<column>_strlen"); integers are int, other numbers double; each
// variable has a long_name and, where the quantity has one, units.

#include <span>
#include <string>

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

}  // namespace tonguescan
