#pragma once
// The work of many runs that survives its process: a batch of a manifest
// or a climatology of a field. One object holds the protocol that makes an
// interrupted attempt (a kill, a full disk, a signal) finish with --resume
// as if it had never stopped:
//
//   1. lock the journal, so that no second process cuts back or appends to
//      the same outputs (held for the object's life);
//   2. with --resume, read what the journal knows and check that it is of
//      this very work (the header: sense, shard, digests, block, outputs);
//   3. cut the cell lists (and a metrics table) back to their sizes after
//      the last recorded run, and remove the hidden files that the killed
//      processes left;
//   4. write the journal afresh, or continue it after its last whole line,
//      with this process's pid;
//   5. catch SIGINT, SIGTERM and SIGHUP while the runs go, so that a stop
//      keeps what is recorded for the resume.
//
// What a command does between and after these steps (its outputs, hooks,
// summary) stays the command's own.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "batch/batch_engine.hpp"
#include "batch/journal.hpp"
#include "batch/stop_signals.hpp"
#include "driver/errors.hpp"

namespace tonguescan::batch {

class ResumableJob {
 public:
  // Step 1. Throws BadInputError `held` when another process holds the
  // journal. A journal that this lock made, and that no run has used yet,
  // is removed again when the object ends before start() (a failure on the
  // way), so that a later --resume does not take it for a damaged one.
  ResumableJob(std::string journal, const std::string& held);
  ~ResumableJob();
  ResumableJob(const ResumableJob&) = delete;
  ResumableJob& operator=(const ResumableJob&) = delete;

  const std::string& journal() const { return journal_; }

  // Step 2, for --resume. `header` identifies the work (its sizes before
  // the first attempt are the journal's own), `outputs` is the number of
  // cell-list outputs. Throws BadInputError "journal \"J\" belongs to
  // another `foreign`" when the journal is of other work, and the errors of
  // read_journal_to_resume. Returns whether there is an attempt to finish.
  bool find_earlier(const JournalHeader& header, std::size_t outputs, const std::string& foreign);
  // The earlier attempt left nothing to continue: start afresh.
  void forget_earlier() { earlier_.reset(); }
  bool resuming() const { return earlier_.has_value(); }
  // The earlier attempt (resuming() only).
  const JournalContents& earlier() const { return *earlier_; }
  // The first run index to make: the runs before it are recorded.
  std::size_t first() const { return earlier_ ? earlier_->records.size() : 0; }
  // The totals of the recorded runs (zero when not resuming).
  BatchTotals earlier_totals() const;

  // Step 3. Cell list k of `outputs` back to its size after the last
  // recorded run (resuming() only).
  void cut_back_outputs(const std::vector<std::string>& outputs) const;
  // A metrics table back to its size after the last recorded run.
  void cut_back_metrics(const std::string& path) const;
  // Removes from `dirs` the temporary files of the processes of the
  // earlier attempt, or of the journal that start() is about to replace
  // (it still knows whose leftovers are there).
  void remove_leftovers(const std::set<std::string>& dirs) const;

  // Step 4. Continues the earlier attempt's journal or replaces it with
  // one of `fresh` (a fresh start's header with its initial sizes), adds
  // this process, syncs. From here the journal is the work's.
  JournalWriter start(const JournalHeader& fresh);

  // Step 5. Catches the stop signals from here to the object's end.
  void stop_on_signals();
  // Set to the signal's number when one asked to stop; null when signals
  // are not caught.
  const std::atomic<int>* stop_flag() const { return signals_ ? &StopOnSignals::flag() : nullptr; }

 private:
  std::string journal_;
  bool existed_ = false;
  bool started_ = false;
  std::optional<JournalLock> lock_;
  std::optional<JournalContents> earlier_;
  std::optional<StopOnSignals> signals_;
};

}  // namespace tonguescan::batch
