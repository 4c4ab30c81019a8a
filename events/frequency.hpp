#pragma once
// How often streamers occur: for each group of time steps (all of them, a
// season, a month or a year), the fraction of the group's steps that ran in
// which each cell lies in a streamer, per level and hemisphere. Read a
// chunk of time steps at a time; memory holds a chunk of grids and the
// groups' counts.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "events/climatology_file.hpp"

namespace tonguescan::events {

enum class Grouping { all, season, month, year };

// "all", "season", "month" or "year"; throws InputError otherwise.
Grouping parse_grouping(const std::string& text);

struct Groups {
  Grouping by = Grouping::all;
  std::vector<std::string> names;  // "all"; "DJF" .. "SON"; "1" .. "12"; "1979" ..
  std::vector<int> group_of;       // per time step
};

// The groups of the file's time steps, in the order of the output: seasons
// DJF, MAM, JJA, SON and months 1 to 12 always all, years those present.
// Throws InputError when a grouping by date meets a file without dated
// times.
Groups group_steps(const ClimatologyFile& clim, Grouping by);

struct FrequencyOptions {
  Grouping by = Grouping::all;
  std::string output;
  std::size_t chunk_steps = 0;  // 0: about 32 MB of grids at a time
  std::function<void(std::size_t done, std::size_t total)> progress;
  std::string history;
};

struct FrequencySummary {
  std::size_t groups = 0;
  std::size_t grid_bytes_read = 0;
};

// Counts per group, hemisphere index, level: runs that ran, and per cell
// the runs in which the cell lies in a streamer. index (g, h, k) is
// (g * hems + h) * levels + k; cells follow on.
struct FrequencyCounts {
  std::vector<std::int32_t> runs;
  std::vector<std::int32_t> in_streamer;
};
FrequencyCounts count_frequency(const ClimatologyFile& clim, const Groups& groups, std::size_t chunk_steps,
                                const std::function<void(std::size_t)>& step_done);

// The whole command: FREQ written, or nothing left behind.
FrequencySummary write_frequency(const std::string& climatology_path, const FrequencyOptions& options);

}  // namespace tonguescan::events
