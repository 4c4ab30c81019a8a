// Streamers whose base chord lies outside the contour; appends a cell list.
#include "driver/flow.hpp"

namespace {
tonguescan::Run run;  // the one run of this process, zero at start
}

int main() { return tonguescan::run_program(tonguescan::outside_variant, run); }
