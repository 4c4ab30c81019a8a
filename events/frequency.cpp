/*
 * Turns the per-step streamer grids of a climatology into fractions per group of time steps and
 * writes them to a NetCDF file. write_frequency runs the job: group_steps gives each step a group
 * index, count_frequency adds up runs and marked cells chunk by chunk, and the sums are divided
 * only as the output is written. Counts pass between the two in flat arrays ordered by group,
 * hemisphere, level and cell, and both sides must use that order. The NetCDF lock is held for the
 * block that defines and fills the output.
 */
#include "events/frequency.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <mutex>

#include "extraction/history.hpp"

namespace tonguescan::events {
namespace {

using extraction::Hemisphere;

constexpr const char* season_names[4] = {"DJF", "MAM", "JJA", "SON"};
// The month that opens each season, for the time of a season no step falls in.
constexpr int season_first_month[4] = {12, 3, 6, 9};

// The remainder sends December to 0, so it joins January and February: 12 and 2 give 0, 3 gives 1,
// 11 gives 3. The result indexes season_names and follows the order of season_first_month, so the
// two tables must stay in step.
int season_of(int month) { return (month % 12) / 3; }

const char* grouping_name(Grouping by) {
  switch (by) {
    case Grouping::all: return "all";
    case Grouping::season: return "season";
    case Grouping::month: return "month";
    case Grouping::year: return "year";
  }
  return "all";
}

}  // namespace

// The match is exact, case included, so "Season" or an empty text is refused.
Grouping parse_grouping(const std::string& text) {
  if (text == "all") return Grouping::all;
  if (text == "season") return Grouping::season;
  if (text == "month") return Grouping::month;
  if (text == "year") return Grouping::year;
  throw InputError("--by: expected all, season, month or year, got \"" + text + "\"");
}

Groups group_steps(const ClimatologyFile& clim, Grouping by) {
  Groups g;
  g.by = by;
  const std::size_t nt = clim.times();
  // A single group needs no dates, so it is settled before the check below and works for a file
  // without a time coordinate.
  if (by == Grouping::all) {
    g.names = {"all"};
    g.group_of.assign(nt, 0);
    return g;
  }
  if (!clim.time() || !clim.time()->parsed)
    throw InputError(clim.path() + ": --by " + grouping_name(by) +
                     " needs dates, and the time coordinate has none (no time, or units not \"<unit> since <date>\")");
  std::vector<extraction::DateTime> dates;
  for (std::size_t t = 0; t < nt; ++t) {
    const auto d = extraction::decode_time(*clim.time()->parsed, clim.time()->values[t]);
    // Stopping at the first undated step keeps dates as long as the time axis, so the group
    // indices pushed below line up with the steps.
    if (!d) throw InputError(clim.path() + ": time step " + std::to_string(t) + " has no date");
    dates.push_back(*d);
  }
  if (by == Grouping::season) {
    // Steps are pooled across years: December 1999 and January 2000 both go to group 0.
    g.names.assign(std::begin(season_names), std::end(season_names));
    for (const auto& d : dates) g.group_of.push_back(season_of(d.month));
  } else if (by == Grouping::month) {
    for (int m = 1; m <= 12; ++m) g.names.push_back(std::to_string(m));
    for (const auto& d : dates) g.group_of.push_back(d.month - 1);
  } else {
    // The map sorts the years and drops repeats; indices can be given only once all the years are
    // known. Steps in 2001, 1999 and 2001 give the names 1999, 2001 and the groups 1, 0, 1.
    std::map<int, int> index;
    for (const auto& d : dates) index.emplace(d.year, 0);
    for (auto& [year, i] : index) {
      i = static_cast<int>(g.names.size());
      g.names.push_back(std::to_string(year));
    }
    for (const auto& d : dates) g.group_of.push_back(index[d.year]);
  }
  return g;
}

// Needs a group index below names.size() for each step, and a chunk of at least 1, since that is
// what moves the outer loop on. The chunk size sets how much is read at once and does not change
// the counts.
FrequencyCounts count_frequency(const ClimatologyFile& clim, const Groups& groups, std::size_t chunk,
                                const std::function<void(std::size_t)>& step_done) {
  const std::size_t nt = clim.times(), nh = clim.hems().size(), nk = clim.levels(), cells = clim.cells();
  const std::size_t ng = groups.names.size();
  FrequencyCounts c;
  c.runs.assign(ng * nh * nk, 0);
  c.in_streamer.assign(ng * nh * nk * cells, 0);
  std::vector<std::vector<std::int8_t>> status;
  for (Hemisphere h : clim.hems()) status.push_back(clim.status(h));
  std::vector<std::int16_t> buffer;
  for (std::size_t t0 = 0; t0 < nt; t0 += chunk) {
    // The last chunk may be shorter: 10 steps in chunks of 4 are read as 4, 4 and 2.
    const std::size_t count = std::min(chunk, nt - t0);
    for (std::size_t h = 0; h < nh; ++h) {
      clim.read(clim.hems()[h], t0, count, buffer);
      for (std::size_t t = t0; t < t0 + count; ++t) {
        const auto g = static_cast<std::size_t>(groups.group_of[t]);
        for (std::size_t k = 0; k < nk; ++k) {
          // A nonzero status leaves the step out of both counts, so it shrinks the divisor instead
          // of passing for a step without streamers.
          if (status[h][t * nk + k] != 0) continue;
          // With 2 hemispheres and 3 levels, group 1, hemisphere 0, level 2 gives (1 * 2 + 0) * 3
          // + 2 = 8. write_frequency reads the counts back by the same formula.
          const std::size_t run = (g * nh + h) * nk + k;
          ++c.runs[run];
          // The buffer begins at step t0, so its index is relative to the chunk, while status
          // above is indexed by the absolute step.
          const std::int16_t* in = buffer.data() + ((t - t0) * nk + k) * cells;
          std::int32_t* sum = c.in_streamer.data() + run * cells;
          // A positive value counts once whatever its size, so a sum cannot exceed its run count
          // and the fraction stays between 0 and 1.
          for (std::size_t i = 0; i < cells; ++i) sum[i] += in[i] > 0 ? 1 : 0;
        }
      }
    }
    if (step_done) step_done(t0 + count);
  }
  return c;
}

FrequencySummary write_frequency(const std::string& climatology_path, const FrequencyOptions& o) {
  const ClimatologyFile clim(climatology_path);
  // Done before any grid is read, so a grouping the file cannot support fails early, with no
  // output begun.
  const Groups groups = group_steps(clim, o.by);
  const std::size_t nt = clim.times(), nh = clim.hems().size(), nk = clim.levels(), cells = clim.cells();
  const std::size_t ng = groups.names.size();
  const std::size_t step_bytes = nk * cells * sizeof(std::int16_t) * nh;
  // The budget is 33554432 bytes. One level of 361 x 720 cells in two hemispheres takes 1039680
  // bytes a step, which gives 32 steps. The inner maximum avoids a division by zero, the outer one
  // keeps a step larger than the budget from giving a chunk of 0.
  const std::size_t chunk =
      o.chunk_steps > 0 ? o.chunk_steps
                        : std::max<std::size_t>(1, (std::size_t{32} << 20) / std::max<std::size_t>(1, step_bytes));
  const FrequencyCounts counts = count_frequency(clim, groups, chunk, [&](std::size_t done) {
    if (o.progress) o.progress(done, nt);
  });

  // The groups' times: the first step of each, bounded by it and the end of
  // its last step (one usual step on); a group no step falls in (a season or
  // month) at the opening of that season or month in the first year.
  std::vector<double> time(ng, std::numeric_limits<double>::quiet_NaN()), bounds(2 * ng);
  const bool dated = clim.time().has_value();
  if (dated) {
    const std::vector<double>& v = clim.time()->values;
    // Without a usual step the last step has no length, and a group's upper bound is then the time
    // of its latest step.
    const double step = clim.usual_step().value_or(0.0);
    std::vector<bool> seen(ng, false);
    for (std::size_t t = 0; t < nt; ++t) {
      const auto g = static_cast<std::size_t>(groups.group_of[t]);
      // time starts as NaN, and std::min keeps a NaN given as its first argument, so the first
      // step has to be assigned. After that the steps may come in any order. Times 0, 6 and 12
      // with a step of 6 give time 0 and bounds 0 to 18.
      if (!seen[g]) {
        time[g] = bounds[2 * g] = v[t];
        bounds[2 * g + 1] = v[t] + step;
        seen[g] = true;
      }
      time[g] = std::min(time[g], v[t]);
      bounds[2 * g] = std::min(bounds[2 * g], v[t]);
      bounds[2 * g + 1] = std::max(bounds[2 * g + 1], v[t] + step);
    }
    for (std::size_t g = 0; g < ng; ++g) {
      // The first time value is read below, so a file with no steps has to be skipped here.
      if (seen[g] || !clim.time()->parsed || nt == 0) continue;
      const auto& units = *clim.time()->parsed;
      const auto first = extraction::decode_time(units, v[0]);
      if (!first) continue;
      extraction::DateTime d{first->year, 1, 1, 0, 0, 0};
      d.month = groups.by == Grouping::season ? season_first_month[g] : static_cast<int>(g) + 1;
      const double value = static_cast<double>(extraction::seconds_since_reference(units, d)) /
                           static_cast<double>(units.seconds_per_unit);
      time[g] = bounds[2 * g] = bounds[2 * g + 1] = value;
    }
  }

  const auto carried = clim.carried_attributes();
  // Read before the library's lock is taken for the output, as the carried attributes.
  const std::string history = extraction::history_below(o.history, clim.text_attribute("history"));
  PartialFile out(o.output);
  const cf::Dataset& nc = out.nc();
  {
    std::lock_guard lock(cf::netcdf_mutex());
    int time_var = -1;
    const std::vector<int> dims = clim.define_coordinates(out, ng, time_var);
    int dnv, bounds_var = -1, group_var;
    out.check(nc.def_dim("nv", 2, dnv), "nv");
    const std::string methods = groups.by == Grouping::season || groups.by == Grouping::month
                                    ? "time: mean within years time: mean over years"
                                    : "time: mean";
    // The same test guards the writes of time and bounds further down, where bounds_var would
    // otherwise still be -1.
    if (time_var >= 0) {
      out.check(nc.put_att_text(time_var, "climatology", "climatology_bounds"), "time");
      const int bdims[2] = {dims[0], dnv};
      out.check(nc.def_var("climatology_bounds", cf::Type::float64, bdims, bounds_var), "climatology_bounds");
    }
    out.check(nc.def_var("group", cf::Type::string, std::span(dims.data(), 1), group_var), "group");
    out.check(
        nc.put_att_text(group_var, "long_name", std::string("group of time steps (") + grouping_name(groups.by) + ")"),
        "group");
    std::vector<int> freq_var(nh), runs_var(nh);
    // One chunk holds one group's whole grid, which is what each write below delivers, so a
    // compressed chunk is filled in one go.
    const std::size_t grid_chunks[4] = {1, nk, clim.ny(), clim.nx()};
    for (std::size_t h = 0; h < nh; ++h) {
      const bool north = clim.hems()[h] == Hemisphere::north;
      const std::string code = north ? "nh" : "sh", hemisphere = north ? "northern" : "southern";
      const std::string fname = "frequency_" + code, rname = "runs_" + code;
      int& f = freq_var[h];
      out.check(nc.def_var(fname, cf::Type::float32, dims, f), fname);
      out.check(nc.def_chunking(f, grid_chunks), fname);
      out.check(nc.def_deflate(f, true, 1), fname);
      const float nan = std::numeric_limits<float>::quiet_NaN();
      out.check(nc.def_fill<float>(f, nan), fname);
      out.check(nc.put_att_text(f, "long_name",
                                "fraction of the runs of the " + hemisphere +
                                    " hemisphere contour in which the cell lies in a streamer"),
                fname);
      out.check(nc.put_att_text(f, "units", "1"), fname);
      out.check(nc.put_att_text(f, "cell_methods", methods), fname);
      out.check(nc.put_att_text(f, "comment",
                                "over the group's time steps whose run ran (" + rname + "); NaN where none did"),
                fname);
      const int rdims[2] = {dims[0], dims[1]};
      int& r = runs_var[h];
      out.check(nc.def_var(rname, cf::Type::int32, rdims, r), rname);
      out.check(nc.put_att_text(
                    r, "long_name",
                    "number of the group's time steps whose run of the " + hemisphere + " hemisphere contour ran"),
                rname);
      out.check(nc.put_att_text(r, "units", "1"), rname);
    }
    put_derived_globals(out, clim, carried, climatology_path, history, "tonguescan " TONGUESCAN_VERSION " frequency");
    out.check(nc.put_att_text(cf::global, "grouping", grouping_name(groups.by)), "attributes");
    out.check(nc.enddef(), "definitions");
    clim.put_coordinates(out, false);
    if (time_var >= 0) {
      out.check(nc.put_var<double>(time_var, time), "time");
      out.check(nc.put_var<double>(bounds_var, bounds), "climatology_bounds");
    }
    const std::size_t gstart[1] = {0}, gcount[1] = {ng};
    out.check(nc.put_vara_strings(group_var, gstart, gcount, groups.names), "group");
    // grid is overwritten in full for each group, while runs collects all groups of one hemisphere
    // and is written once.
    std::vector<float> grid(nk * cells);
    std::vector<int> runs(ng * nk);
    for (std::size_t h = 0; h < nh; ++h) {
      for (std::size_t g = 0; g < ng; ++g) {
        for (std::size_t k = 0; k < nk; ++k) {
          const std::size_t run = (g * nh + h) * nk + k;
          // No runs at all gives NaN, kept apart from 0, which means runs without a streamer in
          // that cell. Three hits in four runs give 0.75.
          const std::int32_t n = counts.runs[run];
          runs[g * nk + k] = n;
          const std::int32_t* in = counts.in_streamer.data() + run * cells;
          float* dest = grid.data() + k * cells;
          // In double, then rounded once: the fraction as a float32 mean of
          // the steps' 0s and 1s computed in double would give it.
          for (std::size_t i = 0; i < cells; ++i)
            dest[i] = n == 0 ? std::numeric_limits<float>::quiet_NaN()
                             : static_cast<float>(static_cast<double>(in[i]) / static_cast<double>(n));
        }
        const std::size_t start[4] = {g, 0, 0, 0}, count[4] = {1, nk, clim.ny(), clim.nx()};
        out.check(nc.put_vara<float>(freq_var[h], start, count, grid), "frequency");
      }
      out.check(nc.put_var<int>(runs_var[h], runs), "runs");
    }
  }
  out.commit();
  FrequencySummary s;
  s.groups = ng;
  s.grid_bytes_read = clim.grid_bytes();
  return s;
}

}  // namespace tonguescan::events
