#pragma once
// The columns of the streamer table, in order: one home for their names,
// units and text form, shared by every writer of the table.

#include <cstdint>
#include <span>
#include <string>
#include <variant>

#include "measures/streamer_record.hpp"

namespace tonguescan {

using MeasureValue = std::variant<std::string, std::int64_t, double>;

struct MeasureColumn {
  const char* name;         // snake case, unit in the name where it has one
  const char* units;        // for self-describing files; "" for text and pure numbers
  const char* description;  // one line
  // Text form of a double: this many fixed decimals; -1 for the shortest
  // text that reads back as the same float (values that are floats).
  int decimals;
  MeasureValue (*value)(const RunIdentity& run, const StreamerRecord& streamer);
};

// The run's four parameters first (input, output, hemisphere, level), then
// the rest of the run's identity, then the streamer's measures.
std::span<const MeasureColumn> measure_columns();

}  // namespace tonguescan
