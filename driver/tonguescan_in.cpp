// Streamers whose base chord lies inside the contour; writes a data file.
#include "driver/flow.hpp"

namespace {
tonguescan::Run run;  // the one run of this process, zero at start
}

int main() { return tonguescan::run_program(tonguescan::inside_variant, run); }
