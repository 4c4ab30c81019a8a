#pragma once
// The measures of one run of a program.

#include <vector>

#include "driver/run.hpp"
#include "driver/variant.hpp"
#include "measures/streamer_record.hpp"

namespace tonguescan {

struct MeasuredRun {
  RunIdentity identity;
  std::vector<StreamerRecord> streamers;
};

// The run's parameters and records as the measures name them.
RunIdentity identify_run(const Variant& v, const Run& run);

// Measures the streamers of `run` after detect_and_grid (or a whole run of
// the program): the contour 1..m as the gridding received it, and run.str2 as
// the program writes it (the data file of tonguescan_in; the field the cell
// list of tonguescan_out is taken from). The gridding leaves the latitudes
// absolute; they are read signed again from the contour's hemisphere, so the
// result is the same before and after the gridding.
MeasuredRun measure_run(const Variant& v, const Run& run);

}  // namespace tonguescan
