#pragma once
// What a batch tells its user on standard error: failed runs with their
// manifest line, a progress line, and one summary line at the end.

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "batch/batch_engine.hpp"

namespace tonguescan::batch {

// Reports each failed run: "tonguescan: MANIFEST line N: failed (status S): message".
class FailureReporter : public OrderedHook {
 public:
  // line_of(index): the manifest line number of run index.
  FailureReporter(std::string manifest, std::function<int(std::size_t)> line_of)
      : manifest_(std::move(manifest)), line_of_(std::move(line_of)) {}
  void after_run(const RunRecord& record) override;
  void report(int line, int status, const std::string& message) const;

 private:
  std::string manifest_;
  std::function<int(std::size_t)> line_of_;
};

// done/total, runs/s and the time left, at most a few times a second: on one
// line rewritten in place on a terminal, else as separate lines.
class ProgressLine {
 public:
  // forced (--progress): the line ends with its final count however short
  // the batch, also on a terminal.
  ProgressLine(std::size_t total, std::size_t already_done, bool terminal, bool forced = false);
  void update(std::size_t done, bool final);

 private:
  std::size_t total_, start_done_;
  bool terminal_, forced_;
  std::chrono::steady_clock::time_point start_, last_;
  bool printed_ = false;
};

// Workers a batch or climatology starts for --jobs `requested` (0: the
// number of cores): at most `workers_per_core` per core, since beyond that
// they only hold memory (a run's arrays, some 12 MB each) waiting for the
// one writer; says so on standard error when it caps the request.
inline constexpr int workers_per_core = 4;
int workers_to_use(int requested);

// "tonguescan: R runs, F failed, S streamers found, C cells marked, W s, X runs/s"
std::string summary_line(const BatchTotals& totals, double wall_s, std::size_t runs_this_process);

}  // namespace tonguescan::batch
