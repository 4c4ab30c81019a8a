/*
 * Builds a run's result in two steps: its identity from the parameters and slot 1 of the records,
 * then its streamer records from the detected contour and grid. A run without contour points keeps
 * its identity and gets an empty streamer list. The contour and grid passed to measure_streamers
 * are non-owning views, so the DetectedContour stays in scope until that call returns.
 */
#include "measures/measure_run.hpp"

#include <cmath>
#include <string>

#include "driver/detected_contour.hpp"
#include "measures/measure_streamers.hpp"

namespace tonguescan {

RunIdentity identify_run(const Variant& v, const Run& run) {
  const RecordStore& r = run.records;
  RunIdentity id;
  id.input = run.params.input_name.view().substr(0, static_cast<std::size_t>(v.name_width));
  id.output = run.params.output_name.view().substr(0, static_cast<std::size_t>(v.name_width));
  // Names are blank-padded fields; the trailing blanks are not part of them.
  for (std::string* name : {&id.input, &id.output}) {
    while (!name->empty() && (name->back() == ' ' || name->back() == '\0')) name->pop_back();
  }
  id.hemisphere = run.params.hem_code.significant();
  id.level = run.params.level;
  id.threshold = r.c_thresh[1];
  id.sense = v.chord_side == ChordSide::inside ? "inside" : "outside";
  if (v.dated_records) {
    id.date = std::string(r.c_year[1].significant()) + "-" + std::string(r.c_month[1].significant()) + "-" +
              std::string(r.c_day[1].significant()) + " " + std::string(r.c_hour[1].significant());
  } else {
    id.source = r.c_file[1].significant();
  }
  return id;
}

MeasuredRun measure_run(const Variant& v, const Run& run) {
  MeasuredRun out{identify_run(v, run), {}};
  if (run.m < 1) return out;
  const DetectedContour found(v, run);
  const LabelledContour contour{found.lon_from_1(), found.lat_from_1(), found.labels_from_1(), found.entries(),
                                found.southern()};
  // Column 1 is at longitude -180 and row 1 at latitude -90, with one spacing for both axes: at
  // 0.5 degrees, column 361 lies at longitude 0.
  const MarkedGrid grid{found.grid(), -180.0f, -90.0f, v.spacing_deg, v.spacing_deg, v.nx, v.ny};
  out.streamers = measure_streamers(contour, grid);
  return out;
}

}  // namespace tonguescan
