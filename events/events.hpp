#pragma once
// Streamers as events in time: the streamers of each run (time step,
// level, hemisphere, number) are linked to those of the same level and
// hemisphere at the next time step of the file that share at least
// `min_overlap` cells with them, when both steps ran and their times differ
// by no more than the file's most frequent time step (a gap in the record
// ends events). An event is a connected component of these links, so a
// merge or a split joins one event.
//
// Event ids run from 1 in order of first appearance: time, then nh before
// sh, then level, then streamer number. The file is read a chunk of time
// steps at a time: memory holds a chunk of grids, one small record per
// streamer and, up to a bound, the stretches of streamer cells of every run,
// from which the event grids are written; a file whose cells exceed the
// bound is read a second time for them. Never the whole file.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "events/climatology_file.hpp"

namespace tonguescan::events {

struct EventRow {
  std::int32_t id = 0;
  extraction::Hemisphere hem = extraction::Hemisphere::north;
  std::size_t level = 0;            // index into the file's levels
  std::size_t first = 0, last = 0;  // time step indices
  std::int64_t steps = 0, streamers = 0, max_cells = 0;
  double max_area_km2 = 0.0;
  double genesis_lon = 0.0, genesis_lat = 0.0, lysis_lon = 0.0, lysis_lat = 0.0, path_km = 0.0;
};

struct EventOptions {
  int min_overlap = 1;
  std::string output;  // the EVENTS netCDF file
  std::string table;   // CSV of the event table; empty: none
  // Time steps read at once; 0: as many as make about 32 MB of grids.
  std::size_t chunk_steps = 0;
  // Memory for the streamer cells of every run, kept from the first pass so
  // that the event grids are written without reading the file again; a
  // file whose cells need more is read twice (0: always).
  std::size_t kept_cells_bytes = std::size_t{256} << 20;
  std::function<void(std::size_t done, std::size_t total)> progress;  // steps of both passes
  std::string history;
};

struct EventSummary {
  std::size_t events = 0, streamers = 0;
  std::size_t grid_bytes_read = 0;  // uncompressed bytes of streamer grids read, both passes
};

// The events of a climatology and their table, without writing anything.
std::vector<EventRow> find_events(const ClimatologyFile& clim, int min_overlap, std::size_t chunk_steps,
                                  const std::function<void(std::size_t, std::size_t)>& progress);

// The whole command: EVENTS (and the CSV table) written, or nothing left
// behind. Throws InputError for bad input, std::runtime_error otherwise.
EventSummary write_events(const std::string& climatology_path, const EventOptions& options);

// The event table as CSV text (header and one line per event).
std::string event_csv(const ClimatologyFile& clim, const std::vector<EventRow>& rows);

// Time steps of a chunk holding about `bytes` of the file's grids.
std::size_t chunk_steps_for(const ClimatologyFile& clim, std::size_t bytes);

}  // namespace tonguescan::events
