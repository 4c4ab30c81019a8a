/*
 * Turns the results of a batch into user messages: failures as they come, progress at limited
 * intervals, totals as a returned string. Standard output is flushed before a warning or failure
 * goes to standard error, so that earlier run output comes first where both share a destination.
 * The progress state has no lock: run_batch calls hooks and progress from its calling thread.
 */
#include "batch/batch_report.hpp"

#include <cstdio>
#include <thread>

namespace tonguescan::batch {

int workers_to_use(int requested) {
  const unsigned cores = std::thread::hardware_concurrency();
  // The library may report 0 cores when it cannot tell; one is then assumed, which caps requests
  // at 4 workers.
  const int n = cores == 0 ? 1 : static_cast<int>(cores);
  if (requested <= 0) return n;
  const int most = n * workers_per_core;
  if (requested <= most) return requested;
  std::fflush(stdout);
  std::fprintf(stderr, "tonguescan: --jobs %d: using %d workers, %d for each of the %d cores\n", requested, most,
               workers_per_core, n);
  return most;
}

void FailureReporter::after_run(const RunRecord& record) {
  if (record.status == 0) return;
  report(line_of_(record.index), record.status, record.outcome.failure_line);
}

void FailureReporter::report(int line, int status, const std::string& message) const {
  // Failure lines set by run_batch start with a blank, which would double the one after the colon.
  std::string text = message;
  while (!text.empty() && text.front() == ' ') text.erase(0, 1);
  std::fflush(stdout);
  std::fprintf(stderr, "tonguescan: %s line %d: failed (status %d): %s\n", manifest_.c_str(), line, status,
               text.c_str());
}

ProgressLine::ProgressLine(std::size_t total, std::size_t already_done, bool terminal, bool forced)
    : total_(total),
      start_done_(already_done),
      terminal_(terminal),
      forced_(forced),
      start_(std::chrono::steady_clock::now()),
      last_(start_) {}

void ProgressLine::update(std::size_t done, bool final) {
  const auto now = std::chrono::steady_clock::now();
  const double since_last = std::chrono::duration<double>(now - last_).count();
  // Skipped calls leave last_ alone, so the interval runs from the last printed line, or from
  // construction.
  if (!final && since_last < (terminal_ ? 0.25 : 2.0)) return;
  // On a terminal a batch too short to show progress leaves no trace; a
  // forced progress (a log file, or --progress) always ends with its final
  // count.
  if (final && terminal_ && !printed_ && !forced_) return;
  last_ = now;
  const double elapsed = std::chrono::duration<double>(now - start_).count();
  // Only runs beyond start_done_ count: 40 done before, 60 of 100 now after 10 s gives 2 runs/s,
  // ETA 20 s. The subtraction is unsigned, so done must not be below start_done_.
  const double rate = elapsed > 0.0 ? static_cast<double>(done - start_done_) / elapsed : 0.0;
  char eta[32] = "?";
  if (rate > 0.0) std::snprintf(eta, sizeof eta, "%.0f s", static_cast<double>(total_ - done) / rate);
  std::fprintf(stderr, "%stonguescan: %zu/%zu runs, %.1f runs/s, ETA %s%s", terminal_ ? "\r" : "", done, total_, rate,
               eta, terminal_ ? "\033[K" : "\n");
  if (terminal_ && final) std::fputc('\n', stderr);
  std::fflush(stderr);
  printed_ = true;
}

std::string summary_line(const BatchTotals& t, double wall_s, std::size_t runs_this_process) {
  char buf[256];
  const double rate = wall_s > 0.0 ? static_cast<double>(runs_this_process) / wall_s : 0.0;
  std::snprintf(
      buf, sizeof buf, "tonguescan: %zu runs, %zu failed, %lld streamers found, %lld cells marked, %.2f s, %.1f runs/s",
      t.runs, t.failed, static_cast<long long>(t.streamers), static_cast<long long>(t.cells_marked), wall_s, rate);
  return buf;
}

}  // namespace tonguescan::batch
