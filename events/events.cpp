#include "events/events.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <mutex>
#include <numeric>
#include <stdexcept>
#include <unordered_map>

#include "events/event_table.hpp"
#include "extraction/history.hpp"
#include "extraction/selection.hpp"
#include "measures/centroid.hpp"
#include "measures/csv_table.hpp"
#include "measures/grid_cells.hpp"
#include "measures/number_text.hpp"
#include "measures/sphere.hpp"

namespace tonguescan::events {
namespace {

using extraction::Hemisphere;

// One streamer of one run.
struct Node {
  std::uint32_t t;
  std::uint32_t k;
  std::int16_t number;
  std::uint8_t h;  // index into the file's hemispheres
  std::int64_t cells;
  double area_km2;
  std::array<double, 3> moment;
};

NumberGrid number_grid(const ClimatologyFile& clim, const std::int16_t* g) {
  // The CF file's cell centres are the gridding's floats widened to double:
  // narrowed back they are exact, and so is their spacing.
  const float lon0 = static_cast<float>(clim.lon()[0]), lat0 = static_cast<float>(clim.lat()[0]);
  return {std::span<const std::int16_t>(g, clim.cells()),
          lon0,
          lat0,
          static_cast<float>(clim.lon()[1]) - lon0,
          static_cast<float>(clim.lat()[1]) - lat0,
          static_cast<int>(clim.nx()),
          static_cast<int>(clim.ny())};
}

// The links and the nodes of a whole file (pass 1), and the event of each
// node.
class Tracker {
 public:
  // keep_bytes: at most this much memory for the streamer cells of every
  // run, kept so that the event grids need no second read of the file (0:
  // none kept).
  Tracker(const ClimatologyFile& clim, int min_overlap, std::size_t chunk, std::function<void(std::size_t)> step_done,
          std::size_t keep_bytes = 0)
      : clim_(clim), nh_(clim.hems().size()), nk_(clim.levels()) {
    const std::size_t nt = clim.times(), cells = clim.cells();
    // Cells are counted in 32 bits: a grid of more would be 8 GB a level.
    if (cells > std::numeric_limits<std::uint32_t>::max())
      throw InputError(clim.path() + ": a grid of more than 2^32 cells");
    keep_cells_ = keep_bytes > 0;
    if (keep_cells_) first_cell_run_.assign(nt * nh_ * nk_ + 1, 0);
    const std::optional<double> usual = clim.usual_step();
    std::vector<std::vector<std::int8_t>> status;
    for (Hemisphere h : clim.hems()) status.push_back(clim.status(h));
    first_node_.assign(nt * nh_ * nk_ + 1, 0);
    std::vector<std::vector<std::int16_t>> buffer(nh_), previous(nh_);
    // Node of each streamer number of the previous step's runs, per
    // (hemisphere, level); -1 where the number has no cell.
    std::vector<std::vector<std::int64_t>> previous_node(nh_ * nk_), current_node(nh_ * nk_);
    std::unordered_map<std::uint32_t, std::int64_t> shared;
    std::vector<std::int64_t> pair_cells;
    std::vector<CellRun> step_runs;
    constexpr std::size_t dense_pairs = 1 << 16;
    for (std::size_t t0 = 0; t0 < nt; t0 += chunk) {
      const std::size_t count = std::min(chunk, nt - t0);
      for (std::size_t h = 0; h < nh_; ++h) clim.read(clim.hems()[h], t0, count, buffer[h]);
      for (std::size_t t = t0; t < t0 + count; ++t) {
        const bool close_in_time = t > 0 && usual && std::fabs(time_value(t) - time_value(t - 1)) <= std::fabs(*usual);
        for (std::size_t h = 0; h < nh_; ++h) {
          for (std::size_t k = 0; k < nk_; ++k) {
            const std::size_t g = (t * nh_ + h) * nk_ + k;
            first_node_[g] = nodes_.size();
            if (keep_cells_) first_cell_run_[g] = cell_runs_.size();
            std::vector<std::int64_t>& here = current_node[h * nk_ + k];
            here.clear();
            if (status[h][t * nk_ + k] != 0) continue;  // no streamer, no link across it
            const std::int16_t* cur = buffer[h].data() + ((t - t0) * nk_ + k) * cells;
            // The run's cells as stretches of one number: every cell with a
            // positive number lies in exactly one, so the highest number and
            // the cells shared with the step before come from the stretches
            // alone, without another look at the grid's empty cells.
            step_runs.clear();
            runs_of(cur, cells, step_runs);
            int highest = 0;
            for (const CellRun& r : step_runs) highest = std::max(highest, static_cast<int>(r.number));
            if (highest == 0) continue;
            const std::vector<CellTally> tally = tally_cells(number_grid(clim, cur), highest);
            here.assign(static_cast<std::size_t>(highest) + 1, -1);
            for (int n = 1; n <= highest; ++n) {
              const CellTally& c = tally[static_cast<std::size_t>(n)];
              if (c.cells == 0) continue;
              here[static_cast<std::size_t>(n)] = static_cast<std::int64_t>(nodes_.size());
              nodes_.push_back({static_cast<std::uint32_t>(t), static_cast<std::uint32_t>(k),
                                static_cast<std::int16_t>(n), static_cast<std::uint8_t>(h), c.cells, c.area_km2,
                                c.moment});
              parent_.push_back(parent_.size());
            }
            if (keep_cells_) {
              cell_runs_.insert(cell_runs_.end(), step_runs.begin(), step_runs.end());
              if (cell_runs_.size() * sizeof(CellRun) > keep_bytes) {
                keep_cells_ = false;
                std::vector<CellRun>().swap(cell_runs_);
                std::vector<std::size_t>().swap(first_cell_run_);
              }
            }
            const std::vector<std::int64_t>& before = previous_node[h * nk_ + k];
            if (!close_in_time || before.empty() || status[h][(t - 1) * nk_ + k] != 0) continue;
            const std::int16_t* prev =
                t > t0 ? buffer[h].data() + ((t - 1 - t0) * nk_ + k) * cells : previous[h].data() + k * cells;
            // The cells each pair of numbers shares, in a table of all pairs
            // where that is small (a run has a few dozen streamers), else by
            // pair. Numbers beyond the tables have no node and link nothing.
            // The order of the joins does not matter: the components and
            // their first nodes are the same in any order.
            const std::size_t rows = before.size(), cols = here.size();
            if (rows * cols <= dense_pairs) {
              pair_cells.assign(rows * cols, 0);
              for (const CellRun& r : step_runs) {
                const auto b = static_cast<std::size_t>(r.number);
                if (b >= cols) continue;
                for (std::size_t c = r.start; c < r.start + r.length; ++c) {
                  const auto a = static_cast<std::size_t>(prev[c]);
                  if (prev[c] > 0 && a < rows) ++pair_cells[a * cols + b];
                }
              }
              for (std::size_t a = 1; a < rows; ++a)
                for (std::size_t b = 1; b < cols; ++b)
                  if (pair_cells[a * cols + b] > 0 && pair_cells[a * cols + b] >= min_overlap && before[a] >= 0 &&
                      here[b] >= 0)
                    join(static_cast<std::size_t>(before[a]), static_cast<std::size_t>(here[b]));
              continue;
            }
            shared.clear();
            for (const CellRun& r : step_runs)
              for (std::size_t c = r.start; c < r.start + r.length; ++c)
                if (prev[c] > 0)
                  ++shared[static_cast<std::uint32_t>(prev[c]) << 16 | static_cast<std::uint32_t>(r.number)];
            for (const auto& [pair, n] : shared) {
              if (n < min_overlap) continue;
              const std::size_t a = pair >> 16, b = pair & 0xffffu;
              if (a < before.size() && b < here.size() && before[a] >= 0 && here[b] >= 0)
                join(static_cast<std::size_t>(before[a]), static_cast<std::size_t>(here[b]));
            }
          }
        }
        std::swap(previous_node, current_node);
        step_done(t + 1);
      }
      for (std::size_t h = 0; h < nh_; ++h)
        previous[h].assign(buffer[h].end() - static_cast<std::ptrdiff_t>(nk_ * cells), buffer[h].end());
    }
    first_node_.back() = nodes_.size();
    if (keep_cells_) first_cell_run_.back() = cell_runs_.size();
    // Ids in order of first appearance: nodes are made in that order and a
    // component's root is its first node.
    event_of_.assign(nodes_.size(), 0);
    std::int32_t next = 0;
    for (std::size_t i = 0; i < nodes_.size(); ++i) {
      const std::size_t r = find(i);
      event_of_[i] = r == i ? ++next : event_of_[r];
    }
    events_ = static_cast<std::size_t>(next);
  }

  std::vector<EventRow> rows() const {
    std::vector<EventRow> rows(events_);
    struct Step {
      std::size_t t = 0;
      bool open = false;
      CellTally sum;
      double lon = 0.0, lat = 0.0;
    };
    std::vector<Step> step(events_);
    const GeographicLib::Geodesic& sphere = measure_sphere();
    auto close = [&](std::size_t e) {
      Step& s = step[e];
      EventRow& r = rows[e];
      const Direction c = direction_of(s.sum.moment);
      if (r.steps == 0) {
        r.genesis_lon = c.lon_deg;
        r.genesis_lat = c.lat_deg;
        r.first = s.t;
      } else {
        double m = 0.0;
        sphere.Inverse(s.lat, s.lon, c.lat_deg, c.lon_deg, m);
        r.path_km += m / 1000.0;
      }
      r.lysis_lon = s.lon = c.lon_deg;
      r.lysis_lat = s.lat = c.lat_deg;
      r.last = s.t;
      ++r.steps;
      r.max_cells = std::max(r.max_cells, s.sum.cells);
      r.max_area_km2 = std::max(r.max_area_km2, s.sum.area_km2);
      s.open = false;
    };
    for (std::size_t i = 0; i < nodes_.size(); ++i) {
      const Node& n = nodes_[i];
      const std::size_t e = static_cast<std::size_t>(event_of_[i] - 1);
      EventRow& r = rows[e];
      if (r.streamers == 0) {
        r.id = event_of_[i];
        r.hem = clim_.hems()[n.h];
        r.level = n.k;
      }
      ++r.streamers;
      Step& s = step[e];
      if (s.open && s.t != n.t) close(e);
      if (!s.open) {
        s.open = true;
        s.t = n.t;
        s.sum = CellTally{};
      }
      s.sum.cells += n.cells;
      s.sum.area_km2 += n.area_km2;
      for (int d = 0; d < 3; ++d) s.sum.moment[static_cast<std::size_t>(d)] += n.moment[static_cast<std::size_t>(d)];
    }
    for (std::size_t e = 0; e < events_; ++e)
      if (step[e].open) close(e);
    return rows;
  }

  // The event ids of the runs of step t, hemisphere index h, level k, by
  // streamer number (0 for numbers without an event).
  void event_ids(std::size_t t, std::size_t h, std::size_t k, std::vector<std::int32_t>& ids) const {
    const std::size_t g = (t * nh_ + h) * nk_ + k;
    ids.assign(1, 0);
    for (std::size_t i = first_node_[g]; i < first_node_[g + 1]; ++i) {
      const auto n = static_cast<std::size_t>(nodes_[i].number);
      if (ids.size() <= n) ids.resize(n + 1, 0);
      ids[n] = event_of_[i];
    }
  }

  std::size_t streamers() const { return nodes_.size(); }

  // Sets the cells of run (t, h, k) in dest back to 0.
  void clear_event_grid(std::size_t t, std::size_t h, std::size_t k, std::int32_t* dest) const {
    const std::size_t g = (t * nh_ + h) * nk_ + k;
    for (std::size_t r = first_cell_run_[g]; r < first_cell_run_[g + 1]; ++r)
      std::fill_n(dest + cell_runs_[r].start, cell_runs_[r].length, 0);
  }

  // Whether the streamer cells of every run were kept (pass 1 stayed within
  // its memory), so that event_grid can fill the event grids without the file.
  bool kept_cells() const { return keep_cells_; }
  // The event ids of run (t, h, k) on its cells, over dest (all 0 on entry),
  // as the second pass sets them from the file: dest[c] = ids[number] for
  // each cell of a number 1..ids.size() - 1. The kept runs hold exactly the
  // cells with a positive number, each with its number.
  void event_grid(std::size_t t, std::size_t h, std::size_t k, const std::vector<std::int32_t>& ids,
                  std::int32_t* dest) const {
    const std::size_t g = (t * nh_ + h) * nk_ + k;
    for (std::size_t r = first_cell_run_[g]; r < first_cell_run_[g + 1]; ++r) {
      const CellRun& run = cell_runs_[r];
      const auto number = static_cast<std::size_t>(run.number);
      if (number < ids.size()) std::fill_n(dest + run.start, run.length, ids[number]);
    }
  }

 private:
  double time_value(std::size_t t) const { return clim_.time() ? clim_.time()->values[t] : static_cast<double>(t); }
  std::size_t find(std::size_t i) const {
    while (parent_[i] != i) i = parent_[i] = parent_[parent_[i]];
    return i;
  }
  // The root stays the smaller node: the component's first appearance.
  void join(std::size_t a, std::size_t b) {
    a = find(a);
    b = find(b);
    if (a == b) return;
    if (a < b)
      parent_[b] = a;
    else
      parent_[a] = b;
  }

  // One stretch of cells of one streamer number, along the grid's rows.
  struct CellRun {
    std::uint32_t start, length;
    std::int16_t number;
  };
  // Appends the stretches of the cells of grid with a positive number.
  static void runs_of(const std::int16_t* grid, std::size_t cells, std::vector<CellRun>& out) {
    for (std::size_t c = 0; c < cells;) {
      // Most of a grid is 0: sixteen cells at a time while they all are.
      if (c + 16 <= cells) {
        std::uint64_t w[4];
        std::memcpy(w, grid + c, sizeof w);
        if ((w[0] | w[1] | w[2] | w[3]) == 0) {
          c += 16;
          continue;
        }
      }
      const std::int16_t number = grid[c];
      if (number <= 0) {
        ++c;
        continue;
      }
      const std::size_t start = c;
      while (c < cells && grid[c] == number) ++c;
      out.push_back({static_cast<std::uint32_t>(start), static_cast<std::uint32_t>(c - start), number});
    }
  }

  const ClimatologyFile& clim_;
  bool keep_cells_ = false;
  std::vector<CellRun> cell_runs_;
  std::vector<std::size_t> first_cell_run_;  // per run (t, h, k), and the end
  std::size_t nh_, nk_;
  std::vector<Node> nodes_;
  mutable std::vector<std::size_t> parent_;
  std::vector<std::size_t> first_node_;  // per run (t, h, k), and the end
  std::vector<std::int32_t> event_of_;
  std::size_t events_ = 0;
};

std::size_t checked_chunk(const ClimatologyFile& clim, std::size_t chunk) {
  return chunk > 0 ? chunk : chunk_steps_for(clim, std::size_t{32} << 20);
}

}  // namespace

std::size_t chunk_steps_for(const ClimatologyFile& clim, std::size_t bytes) {
  const std::size_t step = clim.levels() * clim.cells() * sizeof(std::int16_t) * clim.hems().size();
  return std::max<std::size_t>(1, step == 0 ? 1 : bytes / step);
}

std::vector<EventRow> find_events(const ClimatologyFile& clim, int min_overlap, std::size_t chunk_steps,
                                  const std::function<void(std::size_t, std::size_t)>& progress) {
  const Tracker tracker(clim, min_overlap, checked_chunk(clim, chunk_steps), [&](std::size_t done) {
    if (progress) progress(done, clim.times());
  });
  return tracker.rows();
}

std::string event_csv(const ClimatologyFile& clim, const std::vector<EventRow>& rows) {
  std::string text;
  for (std::size_t c = 0; c < event_columns.size(); ++c) text += (c ? "," : "") + csv_field(event_columns[c]);
  text += '\n';
  for (const EventRow& r : rows) {
    const std::string fields[] = {std::to_string(r.id),
                                  extraction::hem_code(r.hem),
                                  double_text(clim.level_values()[r.level]),
                                  time_text(clim, r.first),
                                  time_text(clim, r.last),
                                  fixed_text(duration_hours(clim, r.first, r.last), 3),
                                  std::to_string(r.steps),
                                  std::to_string(r.streamers),
                                  std::to_string(r.max_cells),
                                  fixed_text(r.max_area_km2, 3),
                                  fixed_text(r.genesis_lon, 6),
                                  fixed_text(r.genesis_lat, 6),
                                  fixed_text(r.lysis_lon, 6),
                                  fixed_text(r.lysis_lat, 6),
                                  fixed_text(r.path_km, 3)};
    for (std::size_t c = 0; c < std::size(fields); ++c) text += (c ? "," : "") + csv_field(fields[c]);
    text += '\n';
  }
  return text;
}

EventSummary write_events(const std::string& climatology_path, const EventOptions& o) {
  if (o.min_overlap < 1) throw InputError("--min-overlap: expected a positive number of cells");
  const ClimatologyFile clim(climatology_path);
  const std::size_t nt = clim.times(), nh = clim.hems().size(), nk = clim.levels(), cells = clim.cells();
  const std::size_t chunk = checked_chunk(clim, o.chunk_steps);
  EventSummary summary;
  auto progress = [&](std::size_t done) {
    if (o.progress) o.progress(done, 2 * nt);
  };
  // Pass 2 writes the event grids from the cells pass 1 kept, without reading
  // the file again (the reads are a third of the command's time). Streamers
  // are compact: a run's cells are a few hundred stretches along the rows, a
  // few kB, so decades of six-hourly steps fit the default bound.
  const Tracker tracker(clim, o.min_overlap, chunk, progress, o.kept_cells_bytes);
  const std::vector<EventRow> rows = tracker.rows();
  summary.events = rows.size();
  summary.streamers = tracker.streamers();
  summary.grid_bytes_read = clim.grid_bytes();

  const auto carried = clim.carried_attributes();
  // Read before the library's lock is taken for the output, as the carried attributes.
  const std::string history = extraction::history_below(o.history, clim.text_attribute("history"));
  PartialFile out(o.output);
  const cf::Dataset& nc = out.nc();
  std::array<int, 2> event_var{-1, -1};
  {
    std::lock_guard lock(cf::netcdf_mutex());
    int time_var = -1;
    const std::vector<int> dims = clim.define_coordinates(out, 0, time_var);
    const std::size_t grid_chunks[4] = {1, nk, clim.ny(), clim.nx()};
    for (std::size_t h = 0; h < nh; ++h) {
      const bool north = clim.hems()[h] == Hemisphere::north;
      const std::string name = north ? "event_nh" : "event_sh";
      int& v = event_var[h];
      out.check(nc.def_var(name, cf::Type::int32, dims, v), name);
      out.check(nc.def_chunking(v, grid_chunks), name);
      // Deflated as the climatology, without the shuffle: on these grids
      // of few small ids it makes the file no smaller (measured: 10.03 MB
      // either way for 500 steps of the benchmark) and costs a tenth of the
      // time.
      out.check(nc.def_deflate(v, false, 1), name);
      // No _FillValue: 0 is a value (outside streamers), and readers would
      // mask it; every cell is written.
      out.check(nc.put_att_text(v, "long_name",
                                std::string("event of the streamers of the ") + (north ? "northern" : "southern") +
                                    " hemisphere contour (0 outside streamers)"),
                name);
      out.check(nc.put_att_text(v, "comment",
                                "0: the cell is in no streamer; n > 0: the cell is in a streamer of event n, "
                                "the row of the event table whose id is n"),
                name);
      out.check(nc.put_att_text(v, "units", "1"), name);
    }
    define_event_table(out, clim, rows.size());
    put_derived_globals(out, clim, carried, climatology_path, history, "tonguescan " TONGUESCAN_VERSION " events");
    out.check(nc.put_att<int>(cf::global, "min_overlap", o.min_overlap), "attributes");
    out.check(nc.enddef(), "definitions");
    clim.put_coordinates(out, true);
    put_event_table(out, clim, rows);
  }

  // Pass 2: the event grids.
  std::vector<std::int16_t> buffer;
  std::vector<std::int32_t> grid, ids;
  for (std::size_t t0 = 0; t0 < nt; t0 += chunk) {
    const std::size_t count = std::min(chunk, nt - t0);
    for (std::size_t h = 0; h < nh; ++h) {
      if (!tracker.kept_cells()) clim.read(clim.hems()[h], t0, count, buffer);
      // From kept cells the grid is all 0 again after each write (below):
      // only a new size needs a fresh one.
      if (!tracker.kept_cells() || grid.size() != count * nk * cells) grid.assign(count * nk * cells, 0);
      for (std::size_t t = t0; t < t0 + count; ++t) {
        for (std::size_t k = 0; k < nk; ++k) {
          tracker.event_ids(t, h, k, ids);
          if (ids.size() == 1) continue;
          const std::size_t offset = ((t - t0) * nk + k) * cells;
          if (tracker.kept_cells()) {
            tracker.event_grid(t, h, k, ids, grid.data() + offset);
            continue;
          }
          const std::int16_t* in = buffer.data() + offset;
          std::int32_t* dest = grid.data() + offset;
          const auto top = static_cast<std::int16_t>(ids.size() - 1);
          for (std::size_t c = 0; c < cells; ++c)
            if (in[c] > 0 && in[c] <= top) dest[c] = ids[static_cast<std::size_t>(in[c])];
        }
      }
      std::lock_guard lock(cf::netcdf_mutex());
      const std::size_t start[4] = {t0, 0, 0, 0}, counts[4] = {count, nk, clim.ny(), clim.nx()};
      out.check(nc.put_vara<std::int32_t>(event_var[h], start, counts, grid), "event grids");
      if (tracker.kept_cells()) {
        // Every cell set lies in a stretch of one of these runs.
        for (std::size_t t = t0; t < t0 + count; ++t)
          for (std::size_t k = 0; k < nk; ++k)
            tracker.clear_event_grid(t, h, k, grid.data() + ((t - t0) * nk + k) * cells);
      }
    }
    progress(nt + t0 + count);
  }
  if (!tracker.kept_cells()) summary.grid_bytes_read *= 2;

  // The table goes next to the file, in place only once the file is.
  std::optional<TextFile> table;
  if (!o.table.empty()) table.emplace(o.table, event_csv(clim, rows));
  out.commit();
  if (table) table->commit();
  return summary;
}

}  // namespace tonguescan::events
