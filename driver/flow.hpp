#pragma once
// The main flow shared by both programs.

#include <string>

#include "driver/run.hpp"
#include "driver/variant.hpp"

namespace tonguescan {

// Runs the whole flow in the working directory: run parameters, contour,
// search, labelling, gridding and the variant's output. Prints its messages
// on standard output and returns the exit status (see driver/errors.hpp).
// `run` may hold the state of an earlier run; everything is set afresh.
// It is the two phases of driver/detection.hpp, one after the other.
int run_program(const Variant& v, Run& run);

// The detection part of the flow, after the contour is built: search,
// fold, rotate, 80 % rule, numbering, southern latitudes and gridding into
// run.str2. Exposed for tests and benchmarks that build contours directly.
// `algorithm` is asked for; a contour whose coordinates the fast path does
// not cover takes the plain one. The run is not changed to choose it.
// Gridding's messages go to *messages when given, else to standard output.
void detect_and_grid(const Variant& v, Run& run, Algorithm algorithm, std::string* messages = nullptr);
// The same with run.algorithm.
void detect_and_grid(const Variant& v, Run& run);

}  // namespace tonguescan
