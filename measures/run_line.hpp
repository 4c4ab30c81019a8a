#pragma once
// One measured run as one line of text that reads back to the same values,
// bit for bit: for a table built over a long job that may be interrupted
// and resumed, whose earlier runs are not measured again.
//
// The line: "S <index> <time> <identity> <count> <streamer>..." then a line
// feed. Texts are the hex of their bytes ("-" when empty), so that a file
// name may hold blanks or line breaks; doubles and floats are hexadecimal
// floating point ("%a"), which is exact; enums and integers in decimal.
// Each streamer ends with the count of its contents and their values.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "measures/measure_run.hpp"

namespace tonguescan {

struct RunLine {
  std::size_t index = 0;
  double time = 0.0;
  MeasuredRun run;
};

std::string run_line(const RunLine& line);

// The run of one line, which must end in its line feed; nothing for a
// torn or damaged line.
std::optional<RunLine> parse_run_line(std::string_view text);

}  // namespace tonguescan
