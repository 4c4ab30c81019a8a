#include "batch/resumable_job.hpp"

#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "batch/leftovers.hpp"

namespace tonguescan::batch {

// Whether the journal is there is asked before the lock makes the file:
// only a journal that was there can hold an earlier attempt.
ResumableJob::ResumableJob(std::string journal, const std::string& held)
    : journal_(std::move(journal)),
      existed_(std::filesystem::exists(journal_)),
      lock_(JournalLock::try_lock(journal_)) {
  if (!lock_) throw BadInputError(held);
}

ResumableJob::~ResumableJob() {
  // Before the lock goes: no other process may have taken the file yet.
  std::error_code ec;
  if (!started_ && !existed_) std::filesystem::remove(journal_, ec);
}

bool ResumableJob::find_earlier(const JournalHeader& header, std::size_t outputs, const std::string& foreign) {
  earlier_ = read_journal_to_resume(journal_, existed_);
  if (!earlier_) return false;
  JournalHeader expected = header;
  expected.initial_sizes = earlier_->header.initial_sizes;
  expected.metrics_initial_size = earlier_->header.metrics_initial_size;
  if (!(earlier_->header == expected) || earlier_->header.initial_sizes.size() != outputs)
    throw BadInputError("journal \"" + journal_ + "\" belongs to another " + foreign);
  return true;
}

BatchTotals ResumableJob::earlier_totals() const {
  BatchTotals t;
  if (!earlier_) return t;
  for (const JournalRecord& r : earlier_->records) {
    ++t.runs;
    t.streamers += r.streamers;
    t.cells_marked += r.cells_marked;
    if (r.status != 0) {
      ++t.failed;
      t.worst_status = std::max(t.worst_status, r.status);
    }
  }
  return t;
}

void ResumableJob::cut_back_outputs(const std::vector<std::string>& outputs) const {
  std::vector<std::int64_t> size = earlier_->header.initial_sizes;
  for (const JournalRecord& r : earlier_->records) {
    // A record of a run that appended nothing (a data file, a run that
    // failed before its output) leaves its cell list as it was.
    if (r.output >= 0 && r.output < static_cast<int>(size.size()) && r.size >= 0)
      size[static_cast<std::size_t>(r.output)] = r.size;
  }
  for (std::size_t k = 0; k < outputs.size() && k < size.size(); ++k) cut_back(outputs[k], size[k]);
}

void ResumableJob::cut_back_metrics(const std::string& path) const {
  // The rows of the runs after the last record go, as their cell lines.
  cut_back(path,
           earlier_->records.empty() ? earlier_->header.metrics_initial_size : earlier_->records.back().metrics_size);
}

void ResumableJob::remove_leftovers(const std::set<std::string>& dirs) const {
  if (dirs.empty()) return;
  if (earlier_) {
    batch::remove_leftovers(dirs, earlier_->pids);
  } else if (auto old = read_journal(journal_)) {
    batch::remove_leftovers(dirs, old->pids);
  }
}

JournalWriter ResumableJob::start(const JournalHeader& fresh) {
  JournalWriter writer =
      earlier_ ? JournalWriter::resume(journal_, earlier_->valid_bytes) : JournalWriter::create(journal_, fresh);
  // A fresh journal replaced the one the lock was taken on: hold it instead.
  if (!earlier_) {
    lock_.reset();
    lock_.emplace(writer.share_lock());
  }
  // The temporary names of this process's data files carry its pid.
  writer.append_pid(static_cast<long>(::getpid()));
  writer.sync();
  started_ = true;
  return writer;
}

void ResumableJob::stop_on_signals() {
  if (!signals_) signals_.emplace();
}

}  // namespace tonguescan::batch
