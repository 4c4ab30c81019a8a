/*
 * Splits the contour into runs of equal label, measures each run's shape, then fills in the cell
 * counts from one scan of the grid.
 */
#include "measures/measure_streamers.hpp"

#include <algorithm>

#include "measures/streamer_shape.hpp"

namespace tonguescan {

std::vector<StreamerRecord> measure_streamers(const LabelledContour& c, const MarkedGrid& grid) {
  std::vector<StreamerRecord> records;
  int highest = 0;
  // Labels 0 1 1 0 2 give two records, for entries 2..3 and 5..5.
  for (int k = 1; k <= c.m;) {
    const int number = c.label[k];
    if (number == 0) {
      ++k;
      continue;
    }
    int last = k;
    while (last < c.m && c.label[last + 1] == number) ++last;
    StreamerRecord r;
    r.number = number;
    measure_shape(c.lon, c.lat, k, last, c.southern, r);
    records.push_back(r);
    highest = std::max(highest, number);
    k = last + 1;
  }
  if (records.empty()) return records;
  // Tallied after the loop because the table's size needs the highest number.
  const std::vector<CellTally> tally = tally_cells(grid, highest);
  for (StreamerRecord& r : records) {
    // A negative label keeps its shape record but has no slot in the tally, so its counts stay 0.
    if (r.number < 1) continue;
    r.cells = tally[static_cast<std::size_t>(r.number)].cells;
    r.cells_area_km2 = tally[static_cast<std::size_t>(r.number)].area_km2;
  }
  return records;
}

}  // namespace tonguescan
