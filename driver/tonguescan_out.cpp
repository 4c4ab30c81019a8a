// Streamers whose base chord lies outside the contour; appends a cell list.
#include <cstdio>

#include "driver/command_line.hpp"
#include "driver/flow.hpp"

namespace {
tonguescan::Run run;  // the one run of this process, zero at start
}

int main(int argc, char** argv) {
  const tonguescan::ProgramInfo info{"tonguescan_out",
                                     "Finds the streamers of one contour whose base chord lies outside it and appends\n"
                                     "one 55-character line per marked cell of a 0.5-degree grid to the output file."};
  if (const auto status = tonguescan::answer_command_line(info, argc, argv, stdout)) return *status;
  return tonguescan::run_program(tonguescan::outside_variant, run);
}
