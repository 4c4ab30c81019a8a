#pragma once
// The streamer table of many runs detected in parallel and finished in
// order, for a table written once at the end (a climatology's file).
//
// Runs are measured on the thread that detected them, while their Run is at
// hand, and kept until the ordered writer says how each ended: the rows of
// a completed run join the table in run order, those of a failed one go.
// Only the runs between detection and writing are held apart, so memory
// beyond the table itself stays bounded by the work in flight.

#include <cstddef>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <vector>

#include "measures/measure_run.hpp"

namespace tonguescan {

class StreamerTableCollector {
 public:
  // Any thread, once per run index.
  void measured(std::size_t index, MeasuredRun run);
  // The writer, in run order: run `index` ended, completed or not; its time
  // in the units of the table's time axis.
  void written(std::size_t index, bool completed, double time_value);
  // The same for a table kept elsewhere (streamed to a file): the rows of
  // run `index` when it completed with streamers, handed over instead of
  // joining runs().
  std::optional<MeasuredRun> take(std::size_t index, bool completed);
  // Rows of earlier runs (those before an interruption), before any run of
  // this process is written.
  void add(MeasuredRun run, double time_value);

  // The table so far, in run order; one time per run. Read on the writer.
  const std::vector<MeasuredRun>& runs() const { return runs_; }
  const std::vector<double>& times() const { return times_; }

 private:
  std::mutex mutex_;
  std::unordered_map<std::size_t, MeasuredRun> pending_;
  std::vector<MeasuredRun> runs_;
  std::vector<double> times_;
};

}  // namespace tonguescan
