#pragma once
// One record per streamer of a labelled contour.

#include <vector>

#include "measures/grid_cells.hpp"
#include "measures/streamer_record.hpp"

namespace tonguescan {

// The closed contour as the gridding receives it: entries 1..m after the
// rotation and the numbering, latitudes signed (negative south), label 0 or
// the streamer number. Arrays are counted from 1 (slot 0 unused).
struct LabelledContour {
  const float* lon;
  const float* lat;
  const int* label;
  int m;
  bool southern;  // the contour's hemisphere, for the tilt rule
};

// One record per maximal run of consecutive entries with the same nonzero
// label, in contour order (which is number order for a numbered contour).
// Shape measures: see measure_shape; cell counts: tally_cells on `grid`, the
// field as the program writes it.
std::vector<StreamerRecord> measure_streamers(const LabelledContour& contour, const MarkedGrid& grid);

}  // namespace tonguescan
