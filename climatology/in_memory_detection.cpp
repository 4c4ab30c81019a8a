/*
 * Runs the detection on a contour held in memory. detect_in_memory refuses one that is too long,
 * copies the points into the run's records, then normalises, builds and grids in that order, each
 * step working on the same Run. detect_outcome_in_memory wraps it for callers that want a
 * RunOutcome: it writes the echo line first, then either summarises the grid or records the
 * refusal.
 */
#include "climatology/in_memory_detection.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "driver/cell_list.hpp"
#include "driver/contour_input.hpp"
#include "driver/errors.hpp"
#include "driver/flow.hpp"
#include "extraction/resample.hpp"
#include "geometry/constants.hpp"

namespace tonguescan::climatology {

std::span<const float> detect_in_memory(const Variant& v, const extraction::ExtractedContour& contour, Run& run,
                                        std::string* messages) {
  const auto& h = contour.header;
  const int n = static_cast<int>(contour.points.size());
  // Tested before the size, so that the message gives the refused count and not the number of
  // points kept.
  if (contour.points_refused > 0.0) {
    throw ContourTooLong(std::string("resampled contour of ") +
                         extraction::TooManyPoints(contour.points_refused, max_points).what() +
                         " (a larger --spacing-km gives fewer)");
  }
  if (n > max_points) {
    throw ContourTooLong("contour of " + std::to_string(n) + " points, more than the " + std::to_string(max_points) +
                         " a run can hold (a larger --spacing-km gives fewer)");
  }
  run.times = PhaseTimes{};
  run.params.hem_code.assign(h.hem_code);
  run.params.level = h.level;
  RecordStore& r = run.records;
  // Formatted once, as all records of a contour carry the same date; without one they get 0000,
  // 00, 00, 00.
  char date[4][8];
  if (h.date) {
    std::snprintf(date[0], sizeof date[0], "%04d", h.date->year);
    std::snprintf(date[1], sizeof date[1], "%02d", h.date->month);
    std::snprintf(date[2], sizeof date[2], "%02d", h.date->day);
    std::snprintf(date[3], sizeof date[3], "%02d", h.date->hour);
  } else {
    std::snprintf(date[0], sizeof date[0], "0000");
    for (int k = 1; k < 4; ++k) std::snprintf(date[k], sizeof date[k], "00");
  }
  // Records count from 1 and points from 0: point 0 fills record 1. With n = 0 nothing is written.
  for (int k = 1; k <= n; ++k) {
    const auto& p = contour.points[static_cast<std::size_t>(k - 1)];
    r.c_file[k].assign(h.source);
    r.c_year[k].assign(date[0]);
    r.c_month[k].assign(date[1]);
    r.c_day[k].assign(date[2]);
    r.c_hour[k].assign(date[3]);
    r.c_hem[k].assign(h.hem_code);
    r.c_level[k] = h.level;
    r.c_thresh[k] = h.threshold;
    r.c_lon[k] = p.lon;
    r.c_lat[k] = p.lat;
  }
  // The calls below are given only the run, so the records and n must be in place first.
  run.n = n;
  check_and_normalise(run);
  // The whole array is cleared, not just the variant's nx * ny cells, so that no number from an
  // earlier contour stays in a reused run.
  for (float& cell : run.str2) cell = 0.0f;
  build_contour(run);
  detect_and_grid(v, run, run.algorithm, messages);
  return std::span<const float>(run.str2).first(static_cast<std::size_t>(v.nx) * static_cast<std::size_t>(v.ny));
}

void detect_outcome_in_memory(const Variant& v, const extraction::ExtractedContour& contour,
                              const std::string& input_name, const std::string& output_name, Run& run,
                              RunOutcome& outcome) {
  // A reused outcome must not keep messages or a status from its previous run, since messages are
  // appended below.
  outcome = RunOutcome{};
  outcome.variant = &v;
  outcome.output_name = output_name;
  // Cut to the variant's width: with a name_width of 3, "abcdef" becomes "abc"; a shorter name
  // stays whole.
  run.params.input_name.assign(input_name.substr(0, static_cast<std::size_t>(v.name_width)));
  run.params.output_name.assign(output_name);
  // detect_in_memory sets these two again, but echo_line needs them before that call.
  run.params.hem_code.assign(contour.header.hem_code);
  run.params.level = contour.header.level;
  outcome.messages += echo_line(v, run);
  outcome.messages += '\n';
  std::span<const float> grid;
  try {
    // Only ContourTooLong becomes a failed outcome; other exceptions reach the caller.
    grid = detect_in_memory(v, contour, run, &outcome.messages);
  } catch (const ContourTooLong& e) {
    outcome.failure_line = std::string(" ") + v.program + ": " + e.what();
    outcome.messages += outcome.failure_line + "\n";
    outcome.status = exit_bad_input;
    return;
  }
  summarise_detection(v, run, grid, outcome);
}

}  // namespace tonguescan::climatology
