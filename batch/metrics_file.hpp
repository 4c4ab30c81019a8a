#pragma once
// The --metrics table of run and batch: the streamer table as CSV
// (measures/csv_table.hpp), one header line, then the rows of each run that
// completed, appended in run order. The rows of a run are measured on the
// worker thread that detected it (they need its Run) and written by the
// ordered writer after the run's output, so the file is the same bytes
// whatever the number of jobs, and the same as that of the runs made one by
// one with `tonguescan run --metrics`.

#include <cstdint>
#include <string>
#include <vector>

#include "batch/batch_engine.hpp"
#include "driver/detection.hpp"

namespace tonguescan::batch {

// The CSV lines of the streamers of a run after phase A; empty when the run
// stopped there or found no streamer. `output` is the output as the user
// named it (a shard writes a file of its own, but its rows name the batch's).
std::string metrics_rows(const Run& run, const RunOutcome& outcome, const std::string& output);

class MetricsFile {
 public:
  // Opens `path` for appending, creating it; an empty file gets the header
  // line, a non-empty one must start with it (so that rows of another table
  // are never mixed in). sync: make every append durable before it returns,
  // for a journal that records the file's size after it. Throws
  // std::runtime_error naming the file.
  MetricsFile(std::string path, bool sync);
  ~MetricsFile();
  MetricsFile(const MetricsFile&) = delete;
  MetricsFile& operator=(const MetricsFile&) = delete;

  // Appends whole lines. On failure the file is cut back to its size before
  // the call and std::runtime_error is thrown.
  void append(const std::string& rows);
  std::int64_t size() const { return size_; }
  const std::string& path() const { return path_; }

 private:
  void start_table();
  void write_all(const std::string& bytes);
  std::string path_;
  int fd_ = -1;
  std::int64_t size_ = 0;
  bool sync_;
};

// Writes the rows of each completed run (status 0) after its output; the
// rows of failed runs are dropped.
class MetricsHook : public OrderedHook {
 public:
  MetricsHook(MetricsFile& file, std::size_t count) : file_(file), rows_(count) {}
  // From the worker of run `index`, before it hands the run to the writer.
  void measured(std::size_t index, std::string rows) { rows_[index] = std::move(rows); }
  void after_run(const RunRecord& record) override;
  std::int64_t size() const { return file_.size(); }

 private:
  MetricsFile& file_;
  // One slot per run: a worker writes only the slot of its run, the writer
  // reads it after taking the run's outcome, which orders the two.
  std::vector<std::string> rows_;
};

}  // namespace tonguescan::batch
