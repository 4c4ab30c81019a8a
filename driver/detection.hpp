#pragma once
// Detection as a library call on run objects the caller owns.
//
// A run goes through two phases:
//
//   A. detect_run: run parameters, contour file, selection, checks, contour,
//      search, labelling and gridding. Pure computation on the caller's Run
//      and RunOutcome plus plain file reads: no netCDF, no standard output,
//      nothing shared, so several runs may go through phase A at once on
//      different threads, each with its own Run and RunOutcome. Everything
//      the programs would print is collected in outcome.messages.
//   B. write_run_output: prints the collected messages on standard output,
//      then writes the output (the cell list appended, or the data file and
//      its constants file) and prints the output step's own lines. It needs
//      netCDF, which is not thread-safe: callers run phase B of one run at a
//      time, and in the order in which the runs' outputs must appear.
//
// A Run is large (about 12 MB): allocate it on the heap
// (std::make_unique<Run>()), one per thread; a Run may be reused for the
// next run, everything is set afresh. A RunOutcome is small and can be
// handed from the thread of phase A to the thread of phase B; it no longer
// needs the Run.
//
// The programs tonguescan_in and tonguescan_out are run_program
// (driver/flow.hpp): phase A with the values of fort.10, then phase B.
//
// Example, one run:
//   auto run = std::make_unique<tonguescan::Run>();
//   tonguescan::RunOutcome outcome;
//   tonguescan::detect_run({tonguescan::Sense::in, "contours.txt", "out.nc", "nh", 5}, *run, outcome);
//   int status = tonguescan::write_run_output(outcome);  // 0, 1 or 2

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "driver/run.hpp"
#include "driver/variant.hpp"
#include "geometry/inout.hpp"
#include "gridding/writecdf2d.hpp"

namespace tonguescan {

// tonguescan_in looks inside the contour and writes a data file,
// tonguescan_out outside and appends a cell list.
enum class Sense { in, out };

const Variant& variant_of(Sense sense);

// The four values of fort.10, as its lines give them to the program of the
// sense: names as paths (trailing blanks are not part of them), at most the
// variant's name width (200 for in, 80 for out); the hemisphere code is cut
// or blank-padded to 2 characters.
struct RunRequest {
  Sense sense;
  std::string contour_file;
  std::string output_file;
  std::string hem_code;
  std::int32_t level;
};

// Everything of a run that phase B needs, and what a caller may count.
struct RunOutcome {
  const Variant* variant = nullptr;
  // Exit status of the run so far (driver/errors.hpp): 0, 1 bad input,
  // 2 output failure. After phase A a non-zero status means that the run
  // stopped there and phase B only prints the messages.
  int status = 0;
  // Standard output of phase A, line ends included.
  std::string messages;
  // For a failed run: the line that reported the failure, without line end.
  std::string failure_line;
  std::string output_name;
  // Phase A created the output file (empty) with its open for appending.
  bool created_output = false;
  // Data file: the streamer grid, nx * ny, longitude fastest.
  std::vector<float> grid;
  // Cell list: the lines to append, line ends included.
  std::string cell_lines;
  int streamers = 0;              // numbered streamers
  std::int64_t cells_marked = 0;  // grid cells holding a streamer number
  // Set by phase B for a cell list: its size in bytes after the append (or
  // after it was cut back when the append failed); -1 otherwise.
  std::int64_t cell_list_size = -1;
  // Data file: its hidden files, made at the end of phase A, so that on the
  // worker threads of a batch and not in the one thread that writes.
  DataFileReservation reserved;
};

// Phase A for a request. `algorithm` picks the search (both give the same
// results; the plain one is the reference); where a shortcut of the fast
// one does not hold, that part of the work takes the plain walk.
void detect_run(const RunRequest& request, Run& run, RunOutcome& outcome, Algorithm algorithm = Algorithm::fast);

// Phase A with the run parameters read from "fort.10" in the working
// directory, as the programs read them.
void detect_program_run(const Variant& v, Run& run, RunOutcome& outcome, Algorithm algorithm = Algorithm::fast);

// Phase B: prints outcome.messages, then (status 0) writes the output and
// prints its lines. Returns the run's exit status. Standard output is
// flushed before the output step, so that the lines of phase A come first
// even if the step ends the process (the programs' data-file failures do).
// Inside a ScopedRunFailurePolicy (datafile/process_end.hpp) such a failure
// is status 2 of this run instead.
int write_run_output(RunOutcome& outcome);

// The part of phase A after the detection, shared by every caller that
// detects: the number of streamers, the cells marked, and what phase B
// writes (the grid for a data file, the cell lines for a cell list).
void summarise_detection(const Variant& v, const Run& run, std::span<const float> grid, RunOutcome& outcome);

}  // namespace tonguescan
