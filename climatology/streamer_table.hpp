#pragma once
// The streamer table of a climatology: every streamer of every completed
// run, measured on the worker that detected it, in run order; written into
// the CF file (a "streamer" dimension beside the grids, with the time of
// each row from the file's own time axis) and, when asked, as CSV.
//
// Resume: each written run's rows also go, one line per run
// (measures/run_line.hpp), to OUT.streamers next to the journal, so that a
// resumed climatology has the rows of the runs done before the
// interruption without measuring them again. The file is removed once the
// climatology is complete.

#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

#include "climatology/climatology.hpp"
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

  // The CSV lines (header first when `header`) of the whole table.
  std::string csv(bool header);
  const std::vector<MeasuredRun>& runs() const { return table_.runs(); }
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
  StreamerTableCollector table_;  // its times: the run indices
  std::FILE* rows_ = nullptr;
};

}  // namespace tonguescan::climatology
