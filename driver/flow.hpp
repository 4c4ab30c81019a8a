#pragma once
// The main flow shared by both programs.

#include "driver/run.hpp"
#include "driver/variant.hpp"

namespace tonguescan {

// Runs the whole flow in the working directory: run parameters, contour,
// search, labelling, gridding and the variant's output. Prints its messages
// on standard output and returns the exit status (see driver/errors.hpp).
// `run` may hold the state of an earlier run; everything is set afresh.
int run_program(const Variant& v, Run& run);

// The detection part of the flow, after the contour is built: search,
// fold, rotate, 80 % rule, numbering, southern latitudes and gridding into
// run.str2. Exposed for tests and benchmarks that build contours directly.
void detect_and_grid(const Variant& v, Run& run);

}  // namespace tonguescan
