#pragma once
// Detection of an extracted contour without a contour file: the run's record
// store receives exactly the fields the programs would read from the
// contour's records (the points are already the floats read back from their
// printed text), and the run goes on as the programs' flow does after
// reading the file. An empty contour is a run with no selected record, as
// the programs make of a contour file without that level and hemisphere.

#include <span>
#include <stdexcept>
#include <string>

#include "driver/detection.hpp"
#include "driver/run.hpp"
#include "driver/variant.hpp"
#include "extraction/extract.hpp"

namespace tonguescan::climatology {

// A contour the run cannot take (more points than the arrays hold).
class ContourTooLong : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Fills `run` with the contour as records 1..n selected by its own
// hemisphere code and level, builds the contour and detects and grids the
// streamers. Returns the variant's grid (nx * ny, longitude fastest), which
// lives in `run`. Gridding's messages are appended to *messages when given.
// Throws ContourTooLong beyond the arrays' capacity.
std::span<const float> detect_in_memory(const Variant& v, const extraction::ExtractedContour& contour, Run& run,
                                        std::string* messages = nullptr);

// The same, filling `outcome` as phase A of the run with contour file
// `input_name` (named in the echo line only) and output `output_name`
// would, for phase B (write_run_output) to write the program's output.
// A contour the run cannot take gives status 1 and its line.
void detect_outcome_in_memory(const Variant& v, const extraction::ExtractedContour& contour,
                              const std::string& input_name, const std::string& output_name, Run& run,
                              RunOutcome& outcome);

}  // namespace tonguescan::climatology
