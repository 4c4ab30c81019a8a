#pragma once
// The event table: its columns as CSV (the measures' CSV rules) and as
// variables on an `event` dimension of the EVENTS file.

#include <array>
#include <cstddef>
#include <string>
#include <vector>

#include "events/climatology_file.hpp"
#include "files/atomic_replace.hpp"

namespace tonguescan::events {

struct EventRow;

inline constexpr std::array<const char*, 15> event_columns{
    "id",        "hemisphere",   "level",       "first_time",  "last_time", "duration_hours", "steps",  "streamers",
    "max_cells", "max_area_km2", "genesis_lon", "genesis_lat", "lysis_lon", "lysis_lat",      "path_km"};

// Time step t as the table shows it: its date ("YYYY-MM-DD HH:MM:SS") when
// the time coordinate has CF units, else its value, else (no time
// coordinate) its index from 0.
std::string time_text(const ClimatologyFile& clim, std::size_t t);
// Hours from step `first` to step `last`; NaN without CF time units.
double duration_hours(const ClimatologyFile& clim, std::size_t first, std::size_t last);

// Defines (in define mode) and writes (in data mode) the table's variables.
void define_event_table(const PartialFile& out, const ClimatologyFile& clim, std::size_t events);
void put_event_table(const PartialFile& out, const ClimatologyFile& clim, const std::vector<EventRow>& rows);

// A text file staged whole and put in place by commit() (with the netCDF
// file beside it), removed when destroyed before.
class TextFile {
 public:
  TextFile(std::string path, const std::string& text);
  void commit();

 private:
  files::PendingFile file_;
};

}  // namespace tonguescan::events
