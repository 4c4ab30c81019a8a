#pragma once
// From a field to a streamer climatology: for every selected time step,
// level and hemisphere, the polar contour is extracted and its streamers
// detected and gridded in memory, in parallel, and the grids are written in
// order to one CF file (or, in the legacy format, as the programs' own
// outputs, byte for byte those of the programs run on the contour file of
// each time step).
//
// Streaming: the runs of one field (its hemispheres) go to one worker, which
// reads the field once (climatology/field_cache.hpp); a bounded number of
// runs per worker are in flight between the workers and the writer, and the
// streamer table waits on disk (climatology/streamer_table.hpp), so memory
// does not grow with the number of time steps.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "driver/detection.hpp"
#include "driver/run.hpp"
#include "driver/variant.hpp"
#include "extraction/extract.hpp"
#include "extraction/selection.hpp"

namespace tonguescan::climatology {

enum class Format {
  cf,      // one CF netCDF-4 file
  legacy,  // a directory with the programs' own outputs
};

// The grid of the CF file's streamer numbers.
enum class GridChoice {
  program,  // the program's own (1.5 or 0.5 degrees from -180, -90)
  field,    // the field's own, as the file stores it (climatology/field_grid.hpp)
};

// Where a run of the climatology is: its index in the order of output
// (time step outermost, then level, then hemisphere in the order asked) and
// its place in the field.
struct RunPlace {
  std::size_t index = 0;
  std::size_t t = 0, k = 0;  // 0-based indices into the file's axes
  extraction::Hemisphere hem = extraction::Hemisphere::north;
  std::optional<extraction::DateTime> date;
  int level = 0;  // the records' level code
  // With Request::mean_of, in detected(): per streamer number (from 1), the
  // values of contents_columns(mean_of) (climatology/streamer_contents.hpp).
  const std::vector<std::vector<double>>* contents = nullptr;
};

// Per-run results beyond the grid (a streamer table, metrics) hook in here.
class RunObserver {
 public:
  virtual ~RunObserver() = default;
  // On a worker thread, concurrently for different runs, right after the
  // detection: `run` holds the run's contour, streamers, labels and grid
  // (it is reused for the worker's next run afterwards).
  virtual void detected(const RunPlace& /*place*/, const Run& /*run*/, const RunOutcome& /*outcome*/) {}
  // On the writer thread, in run order, after the run's output is written.
  virtual void written(const RunPlace& /*place*/, const RunOutcome& /*outcome*/, int /*status*/) {}
  // CF format: once, on the writer thread, with the file open (netCDF id,
  // cf::netcdf_mutex() held) before it is closed and renamed into place.
  virtual void before_commit(int /*ncid*/) {}
};

struct Request {
  std::string field_path, variable;
  extraction::ExtractOptions extract;
  const Variant* variant = &inside_variant;  // the program whose detection and grid are used
  std::string output;                        // the CF file, or the directory of the legacy outputs
  Format format = Format::cf;
  GridChoice grid = GridChoice::program;  // cf only: the legacy outputs are the programs'
  // Variables of the same file, grid, time axis (and levels, where they
  // have them) whose mean, minimum and maximum under each streamer join
  // the streamer table.
  std::vector<std::string> mean_of;
  std::optional<std::vector<double>> levels;
  std::optional<extraction::TimeRange> times;
  std::vector<extraction::Hemisphere> hems{extraction::Hemisphere::north, extraction::Hemisphere::south};
  int jobs = 1;
  std::string history;  // the command line, for the file's history
  // Continue an interrupted climatology from its journal (journal_path()).
  bool resume = false;
  RunObserver* observer = nullptr;
  // How the point tests decide (geometry/exact_winding.hpp).
  PointTest point_test = PointTest::legacy;
  // Which lines reach `note`: the no-contour line of each run (else only
  // counted), and anything but the lines of failed runs.
  bool note_without_contour = true;
  bool note_errors_only = false;
  // SIGINT, SIGTERM and SIGHUP stop the climatology after the runs written
  // so far, keeping the journal and the partial output for a resume
  // (batch/stop_signals.hpp).
  bool stop_on_signals = false;
  // CF format: the streamer grids compressed by the workers (the default),
  // or by netCDF on the writer's thread, the reference: the same values
  // either way (climatology/cf_output.hpp).
  bool chunks_by_netcdf = false;
};

struct Summary {
  std::size_t runs = 0;             // time steps x levels x hemispheres
  std::size_t resumed = 0;          // runs done before an interruption, skipped
  std::size_t without_contour = 0;  // in this process
  std::size_t failed = 0;           // runs that stopped (status 1 or 2)
  int worst_status = 0;
  std::int64_t streamers = 0, cells_marked = 0;
  double seconds = 0.0;
  // Ended early on a signal (Request::stop_on_signals): the output is partial, OUT.journal (and
  // for cf OUT.part) kept for --resume.
  bool stopped = false;
  std::size_t written = 0;  // runs written by this process
  // Some runs could not write their output (status 2): OUT.journal is kept,
  // and a resume runs them again.
  bool retry = false;
  // With resume: the output was complete already (there, and no journal of
  // an interrupted attempt); nothing was run or touched.
  bool complete_already = false;
};

// Whether `output` holds a finished climatology in `format`: the CF file,
// or a legacy directory that is not empty, with no journal of an
// interrupted attempt beside it (and for cf no partial file).
bool output_complete(const std::string& output, Format format);

// Legacy outputs in directory `dir`: the data file of run (time step, level,
// hemisphere) for the inside sense, the cell list of (level, hemisphere) for
// the outside sense, all time steps appended in order.
std::string legacy_data_file(const std::string& dir, const std::optional<extraction::DateTime>& date,
                             const std::string& hem_code, int level);
std::string legacy_cell_list(const std::string& dir, const std::string& hem_code, int level);

// The journal of a climatology writing to `output`: OUT.journal.
std::string journal_path(const std::string& output);

// Runs the climatology on the batch machinery (batch/resumable_job.hpp):
// workers extract and detect, one writer writes in run order.
//
// Resume: every run written is recorded in the journal (in groups, each
// after the outputs it covers are flushed); the CF file grows as OUT.part.
// An interrupted climatology leaves both; run again with resume set, it
// skips the recorded runs (cell lists cut back to their recorded sizes) and
// goes on, giving the bytes of an uninterrupted one. Without a journal,
// resume starts afresh, unless the output is complete (output_complete):
// then it changes nothing and returns at once with complete_already set.
//
// Messages (no contour, failed runs) go to `note`, in run order; progress to
// `progress` (runs done, total, final). Throws extraction::FieldError for bad
// input: no output is left behind then. Throws std::runtime_error for an
// output that cannot be written: the work done so far is kept for resume
// when there is any, else removed.
Summary run_climatology(const Request& request, const std::function<void(const std::string&)>& note,
                        const std::function<void(std::size_t done, std::size_t total, bool final)>& progress);

}  // namespace tonguescan::climatology
