#pragma once
// From a field to the contour records of one time step, level and
// hemisphere, and a whole contour file of a selection.

#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "extraction/contour_records.hpp"
#include "extraction/field_reader.hpp"
#include "extraction/selection.hpp"

namespace tonguescan::extraction {

struct ExtractOptions {
  double threshold = 0.0;
  // The southern hemisphere's own threshold (southern PV is negative: 2 PVU
  // in the north is -2 PVU in the south); `threshold` serves both without.
  std::optional<double> threshold_sh;
  double threshold_of(Hemisphere hem) const {
    return hem == Hemisphere::south && threshold_sh ? *threshold_sh : threshold;
  }
  std::optional<double> spacing_km;  // resample when set (positive, finite)
  RecordLayout layout = RecordLayout::b;
};

// One contour as its records carry it.
struct ExtractedContour {
  RecordHeader header;
  std::vector<PrintedPoint> points;  // empty: no contour around the pole
  // Non-zero: resampling would have made this many points, more than a run
  // holds, and made none (points is empty): a failed run, not a missing
  // contour.
  double points_refused = 0.0;
};

// The header of the records of time step t, level k and hemisphere hem.
RecordHeader record_header(const FieldReader& reader, std::size_t t, std::size_t k, Hemisphere hem,
                           const ExtractOptions& options);

// The polar contour of `field` (time step t, level k of `reader`) in `hem`,
// resampled if asked, as printed.
ExtractedContour extract_contour(const FieldReader& reader, const HorizontalField& field, std::size_t t, std::size_t k,
                                 Hemisphere hem, const ExtractOptions& options);

// The line for standard error when a selection has no contour.
std::string no_contour_line(const FieldReader& reader, const ExtractedContour& c, const ExtractOptions& options);
// Its words after the place: "no closed contour of 2 around the north pole".
std::string no_closed_contour(float threshold, Hemisphere hem);

// Writes the records of every selected time step, level and hemisphere (time
// outermost, then level in the selection's order, then nh before sh) to
// `out_path`, through a temporary file in the same directory renamed into
// place at the end: a failure leaves no output behind. Fields are read one
// at a time, so memory does not grow with the number of time steps.
// `note` receives the no-contour lines; `progress`, when given, the number
// of selections (time step, level, hemisphere) done after each. Returns the
// number of contours written. Throws FieldError on read failures and
// std::runtime_error when the output cannot be written.
std::size_t write_contour_file(const FieldReader& reader, const Selection& selection, const ExtractOptions& options,
                               const std::string& out_path, const std::function<void(const std::string&)>& note,
                               const std::function<void(std::size_t done)>& progress = {});

}  // namespace tonguescan::extraction
