// Streamers whose base chord lies inside the contour; writes a data file.
#include <cstdio>

#include "driver/command_line.hpp"
#include "driver/flow.hpp"

namespace {
tonguescan::Run run;  // the one run of this process, zero at start
}

int main(int argc, char** argv) {
  const tonguescan::ProgramInfo info{"tonguescan_in",
                                     "Finds the streamers of one contour whose base chord lies inside it and writes\n"
                                     "them on a 1.5-degree grid as the variable \"STREAMER\" of a netCDF data file,\n"
                                     "with its constants file <output>_cst."};
  if (const auto status = tonguescan::answer_command_line(info, argc, argv, stdout)) return *status;
  return tonguescan::run_program(tonguescan::inside_variant, run);
}
