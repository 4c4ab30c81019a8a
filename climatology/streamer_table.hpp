#pragma once
// The streamer table of a climatology: every streamer of every completed
// run, measured on the worker that detected it, in run order; written into
// the CF file (a "streamer" dimension beside the grids, with the time of
// each row from the file's own time axis) and, when asked, as CSV.
//
// The rows live on disk, not in memory: each written run's rows go, one
// line per run (measures/run_line.hpp), to OUT.streamers next to the
// journal, and the CF file's table and the CSV are written from there at
// the end, a batch of runs at a time. Memory holds only the runs between
// detection and writing and the table's shape (its row count and longest
// texts), whatever the number of time steps. A resumed climatology takes
// the rows of the runs done before the interruption from the same file,
// without measuring them again. The file is removed once the climatology
// is complete.

#include <cstddef>
#include <cstdio>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "climatology/climatology.hpp"
#include "measures/streamer_table_nc.hpp"
#include "measures/table_collector.hpp"

namespace tonguescan::climatology {

class StreamerTable : public RunObserver {
 public:
  // For the climatology of `req` (its field, output, hemispheres, resume).
  // OUT.streamers is touched only from the first run written on, when the
  // climatology holds the lock of its output: with req.resume and a
  // journal, the rows of the recorded runs are taken back from it, and
  // std::runtime_error is thrown when they are not all there (run without
  // --resume then).
  explicit StreamerTable(const Request& req);
  ~StreamerTable() override;
  StreamerTable(const StreamerTable&) = delete;
  StreamerTable& operator=(const StreamerTable&) = delete;

  void detected(const RunPlace& place, const Run& run, const RunOutcome& outcome) override;
  void written(const RunPlace& place, const RunOutcome& outcome, int status) override;
  void before_commit(int ncid) override;

  // The whole table as CSV (header first) in place of `path`. Throws
  // std::runtime_error naming the file that cannot be read or written.
  void write_csv(const std::string& path);
  // Calls `each` with the table's runs in order, a batch of at most
  // `batch` runs at a time (their run indices beside them).
  void for_each_batch(std::size_t batch,
                      const std::function<void(std::span<const MeasuredRun>, std::span<const std::size_t>)>& each);
  std::size_t rows() const { return shape_.rows; }
  // The table's columns beyond the measures (from Request::mean_of).
  const std::vector<std::string>& contents_columns() const { return contents_; }
  // The climatology is complete (or failed for good): OUT.streamers goes.
  void finish();

 private:
  void start();

  const Variant& variant_;
  std::string input_, output_, rows_path_;
  std::size_t hems_;
  std::vector<std::string> contents_;
  bool resume_, cf_, started_ = false;
  StreamerTableCollector table_;  // the runs between detection and writing
  StreamerTableShape shape_;      // of the rows in OUT.streamers
  std::FILE* rows_ = nullptr;
};

}  // namespace tonguescan::climatology
