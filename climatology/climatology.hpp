#pragma once
// From a field to a streamer climatology: for every selected time step,
// level and hemisphere, the polar contour is extracted and its streamers
// detected and gridded in memory, in parallel, and the grids are written in
// order to one CF file (or, in the legacy format, as the programs' own
// outputs, byte for byte those of the programs run on the contour file of
// each time step).
//
// Streaming: fields are read one at a time by the calling thread and at most
// a fixed number of them (twice the number of workers, plus one) are in
// flight between the reader and the writer, so memory does not grow with the
// number of time steps.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "driver/variant.hpp"
#include "extraction/extract.hpp"
#include "extraction/selection.hpp"

namespace tonguescan::climatology {

enum class Format {
  cf,      // one CF netCDF-4 file
  legacy,  // a directory with the programs' own outputs
};

struct Request {
  std::string field_path, variable;
  extraction::ExtractOptions extract;
  const Variant* variant = &inside_variant;  // the program whose detection and grid are used
  std::string output;  // the CF file, or the directory of the legacy outputs
  Format format = Format::cf;
  std::optional<std::vector<double>> levels;
  std::optional<extraction::TimeRange> times;
  std::vector<extraction::Hemisphere> hems{extraction::Hemisphere::north, extraction::Hemisphere::south};
  int jobs = 1;
  std::string history;  // the command line, for the file's history
  // Continue an interrupted climatology from its journal (OUT.journal).
  bool resume = false;
};

struct Summary {
  std::size_t runs = 0;          // time steps x levels x hemispheres
  std::size_t resumed = 0;       // runs done before the interruption, skipped
  std::size_t without_contour = 0;
  std::size_t failed = 0;        // contours the run could not take
  std::size_t streamers = 0;
  double seconds = 0.0;
};

// Legacy outputs in directory `dir`: the data file of run (time step, level,
// hemisphere) for the inside sense, the cell list of (level, hemisphere) for
// the outside sense, all time steps appended in order.
std::string legacy_data_file(const std::string& dir, const std::optional<extraction::DateTime>& date,
                             const std::string& hem_code, int level);
std::string legacy_cell_list(const std::string& dir, const std::string& hem_code, int level);

// Resume: every field written is recorded in OUT.journal (see journal.hpp);
// the CF file grows as OUT.part. An interrupted climatology leaves both; run
// again with resume set, it skips the recorded fields (cell lists are cut
// back to their recorded sizes) and goes on. A climatology that fails with
// an error removes its outputs, except with resume set, where the work
// before stays for the next attempt.
//
// Runs the climatology. Messages (no contour, failed runs) go to `note`,
// progress to `progress` (called after each field is written, with the
// number of runs done and the total). Throws extraction::FieldError for bad
// input and std::runtime_error for output failures; no output is left
// behind then.
Summary run_climatology(const Request& request, const std::function<void(const std::string&)>& note,
                        const std::function<void(std::size_t, std::size_t)>& progress);

}  // namespace tonguescan::climatology
