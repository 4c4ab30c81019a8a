#pragma once
// Runs many runs in one process: worker threads do phase A (detection) on
// runs of their own, one ordered writer does phase B (output) in run order.
//
// Design:
// - Each worker owns one Run (about 12 MB) for the whole batch and takes the
//   next run index from a shared counter; it never runs more than `window`
//   indices ahead of the writer, which bounds the memory held by finished
//   outcomes waiting for their turn.
// - The writer (the calling thread) takes outcome 0, 1, 2, ... in order,
//   whichever worker finished it, and does its phase B inside a
//   ScopedRunFailurePolicy. So every netCDF call happens on one thread, one
//   run at a time, and standard output, cell lists and data files come out
//   in run order whatever the timing: the bytes are those of the sequential
//   loop of single runs.
// - After each run's phase B the writer calls the hooks (OrderedHook), in
//   run order: per-run extra outputs (a journal, a metrics table) belong
//   there.
//
// The source of runs is a function, so that runs may come from a manifest
// or be made in memory.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "driver/detection.hpp"

namespace tonguescan::batch {

// Phase A of run `index` (0 .. count-1) into `outcome`, on a worker thread,
// with the worker's own `run`. Must be safe to call on several threads at
// once for different indices. Leaves outcome.status non-zero and a message
// in outcome.messages for a run that failed before its output step.
using DetectFunction = std::function<void(std::size_t index, Run& run, RunOutcome& outcome)>;

// What the writer knows of one finished run.
struct RunRecord {
  std::size_t index;
  int status;                 // 0, 1 bad input, 2 output failure
  const RunOutcome& outcome;  // after phase B
};

// Called by the writer after each run's phase B, in run order.
// before_run comes just before the run's phase B (its outcome may not be
// changed), after_run just after it.
class OrderedHook {
 public:
  virtual ~OrderedHook() = default;
  virtual void before_run(std::size_t /*index*/, const RunOutcome& /*outcome*/) {}
  virtual void after_run(const RunRecord& record) = 0;
};

struct BatchOptions {
  int jobs = 1;
  // Finished outcomes a worker may hold ahead of the writer; 0 = 32 * jobs.
  std::size_t window = 0;
  // Runs that share their input (the hemispheres of one field) go to one
  // worker, one after the other: indices in groups of `group` from 0 (the
  // first group cut at `first`), so that no worker waits for another to
  // read what both need. At most `window`.
  std::size_t group = 1;
  // Indices below `first` are skipped (completed before an interruption).
  std::size_t first = 0;
  // Called by the writer after each run (and once at the end) with the
  // number of runs done so far; may print progress.
  std::function<void(std::size_t done, bool final)> progress;
  // Phase B of one run, on the writer thread, one run at a time, in run
  // order; returns the run's status. Empty: write_run_output, the
  // programs' own outputs. Runs whose results go elsewhere (a grid into a
  // file of many runs) put their writer here.
  std::function<int(RunOutcome& outcome)> write;
  // Non-zero (a signal asked to stop, batch/stop_signals.hpp): no further run
  // is written; the runs under way finish and are dropped.
  const std::atomic<int>* stop = nullptr;
};

struct BatchTotals {
  std::size_t runs = 0;
  std::size_t failed = 0;
  int worst_status = 0;
  std::int64_t streamers = 0;
  std::int64_t cells_marked = 0;
  // The batch ended early on options.stop; `runs` were written.
  bool stopped = false;
};

// Runs indices first .. count-1 and returns their totals. Phase B of each
// run prints its lines on standard output. A phase A that throws something
// other than a run stop is a failed run (status 2) with the exception's text.
BatchTotals run_batch(std::size_t count, const DetectFunction& detect, const BatchOptions& options,
                      const std::vector<OrderedHook*>& hooks);

}  // namespace tonguescan::batch
