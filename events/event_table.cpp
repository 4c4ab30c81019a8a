/*
 * Turns the finished event rows into columns of a netCDF file, one value per event along a single
 * dimension, and formats the step times that the CSV shows. The work is split by the file's mode:
 * the columns are first defined from a table of names, types and units, and the values are written
 * after define mode has ended. Nothing is passed between the two halves except the file itself, so
 * the second finds each variable again by name. Time columns follow the climatology's own axis and
 * fall back to step indices when it has none.
 */
#include "events/event_table.hpp"

#include <cmath>
#include <cstdio>
#include <limits>
#include <stdexcept>

#include "events/events.hpp"
#include "measures/number_text.hpp"

namespace tonguescan::events {
namespace {

// Variable names of the table: the CSV's, but `level` (the coordinate of
// the grids) is `event_level`, and `id` is the `event` coordinate.
std::string variable_of(const char* column) {
  // Defining and writing both map names here, so a rename reaches both; a column renamed in only
  // one of them would not be found.
  const std::string c = column;
  if (c == "id") return "event";
  if (c == "level") return "event_level";
  return c;
}

}  // namespace

std::string time_text(const ClimatologyFile& clim, std::size_t t) {
  if (!clim.time()) return std::to_string(t);
  const TimeAxis& axis = *clim.time();
  if (axis.parsed) {
    const auto date = extraction::decode_time(*axis.parsed, axis.values[t]);
    if (date) return extraction::format_date(*date);
  }
  // Reached when the units were not parsed, and also when they were but this value does not decode
  // to a date.
  return double_text(axis.values[t]);
}

double duration_hours(const ClimatologyFile& clim, std::size_t first, std::size_t last) {
  if (!clim.time() || !clim.time()->parsed) return std::numeric_limits<double>::quiet_NaN();
  const TimeAxis& axis = *clim.time();
  // With 86400 seconds per unit, values 10 and 11.25 give 1.25 * 86400 / 3600 = 30 hours. An event
  // of a single step gives 0.
  return (axis.values[last] - axis.values[first]) * static_cast<double>(axis.parsed->seconds_per_unit) / 3600.0;
}

void define_event_table(const PartialFile& out, const ClimatologyFile& clim, std::size_t events) {
  const cf::Dataset& nc = out.nc();
  int de;
  // A table without events keeps its dimension (netCDF takes length 0 as
  // unlimited).
  out.check(nc.def_dim("event", events, de), "event dimension");
  const int dims[1] = {de};
  struct Def {
    const char* column;
    cf::Type type;
    const char* units;
    const char* long_name;
  };
  // A new column needs an entry here, one in event_columns, a field at the same position in
  // event_csv and a write in put_event_table. Null units mean that none are written, except for
  // the two time columns, whose units are chosen in the loop.
  const Def defs[] = {
      {"id", cf::Type::int32, "1", "event id, as in event_nh and event_sh"},
      {"hemisphere", cf::Type::string, nullptr, "hemisphere code of the event (nh or sh)"},
      {"level", cf::Type::float64, nullptr, "level of the event"},
      {"first_time", cf::Type::float64, nullptr, "time of the event's first step"},
      {"last_time", cf::Type::float64, nullptr, "time of the event's last step"},
      {"duration_hours", cf::Type::float64, "hours", "time from the first to the last step"},
      {"steps", cf::Type::int32, "1", "number of distinct time steps of the event"},
      {"streamers", cf::Type::int32, "1", "number of streamers of the event"},
      {"max_cells", cf::Type::int32, "1", "most grid cells of the event at one step"},
      {"max_area_km2", cf::Type::float64, "km2", "largest area of the event's grid cells at one step"},
      {"genesis_lon", cf::Type::float64, "degrees_east",
       "longitude of the centroid of the event's cells at its first step"},
      {"genesis_lat", cf::Type::float64, "degrees_north",
       "latitude of the centroid of the event's cells at its first step"},
      {"lysis_lon", cf::Type::float64, "degrees_east",
       "longitude of the centroid of the event's cells at its last step"},
      {"lysis_lat", cf::Type::float64, "degrees_north",
       "latitude of the centroid of the event's cells at its last step"},
      {"path_km", cf::Type::float64, "km", "length of the geodesic path through the event's centroids step by step"},
  };
  for (const Def& d : defs) {
    const std::string name = variable_of(d.column);
    int v;
    out.check(nc.def_var(name, d.type, dims, v), name);
    out.check(nc.put_att_text(v, "long_name", d.long_name), name);
    const std::string column = d.column;
    const bool is_time = column == "first_time" || column == "last_time";
    if (is_time && clim.time() && !clim.time()->calendar.empty())
      out.check(nc.put_att_text(v, "calendar", clim.time()->calendar), name);
    if (is_time && !clim.time())
      out.check(nc.put_att_text(v, "comment", "index of the time step from 0 (no time coordinate)"), name);
    // Time columns take the axis units, or "1" when they hold step indices. An empty string, as
    // for hemisphere and level, leaves the attribute out.
    const std::string units = !is_time ? std::string(d.units ? d.units : "") : clim.time() ? clim.time()->units : "1";
    if (!units.empty()) out.check(nc.put_att_text(v, "units", units), name);
    if (d.type == cf::Type::float64) {
      const double nan = std::numeric_limits<double>::quiet_NaN();
      // Without parsed time units duration_hours() returns NaN for every event; as the fill value
      // it reads as missing.
      if (column == "duration_hours") out.check(nc.put_att<double>(v, "_FillValue", nan), name);
    }
  }
}

void put_event_table(const PartialFile& out, const ClimatologyFile& clim, const std::vector<EventRow>& rows) {
  // The variables are already defined with length 0, so there is nothing to write.
  if (rows.empty()) return;
  const cf::Dataset& nc = out.nc();
  // Each column goes out in one write from index 0, so rows must number the same as the events
  // given to define_event_table.
  const std::size_t start[1] = {0}, count[1] = {rows.size()};
  auto id_of = [&](const char* column) {
    int v;
    out.check(nc.find_var(variable_of(column), v), column);
    return v;
  };
  // The counts are 64-bit in EventRow and are narrowed here to the int32 variables.
  auto put_ints = [&](const char* column, auto get) {
    std::vector<int> v;
    for (const EventRow& r : rows) v.push_back(static_cast<int>(get(r)));
    out.check(nc.put_vara<int>(id_of(column), start, count, v), column);
  };
  auto put_doubles = [&](const char* column, auto get) {
    std::vector<double> v;
    for (const EventRow& r : rows) v.push_back(get(r));
    out.check(nc.put_vara<double>(id_of(column), start, count, v), column);
  };
  // The index fallback has to agree with the units "1" and the comment attribute set at
  // definition.
  auto time_of = [&](std::size_t t) { return clim.time() ? clim.time()->values[t] : static_cast<double>(t); };
  put_ints("id", [](const EventRow& r) { return r.id; });
  std::vector<std::string> hems;
  for (const EventRow& r : rows) hems.emplace_back(r.hem == extraction::Hemisphere::north ? "nh" : "sh");
  out.check(nc.put_vara_strings(id_of("hemisphere"), start, count, hems), "hemisphere");
  // The row holds an index; the file gets the level's value, so index 1 of levels 850 and 500 is
  // written as 500.
  put_doubles("level", [&](const EventRow& r) { return clim.level_values()[r.level]; });
  put_doubles("first_time", [&](const EventRow& r) { return time_of(r.first); });
  put_doubles("last_time", [&](const EventRow& r) { return time_of(r.last); });
  // The same helper feeds the CSV, which rounds to three decimals; here the full double is kept.
  put_doubles("duration_hours", [&](const EventRow& r) { return duration_hours(clim, r.first, r.last); });
  put_ints("steps", [](const EventRow& r) { return r.steps; });
  put_ints("streamers", [](const EventRow& r) { return r.streamers; });
  put_ints("max_cells", [](const EventRow& r) { return r.max_cells; });
  put_doubles("max_area_km2", [](const EventRow& r) { return r.max_area_km2; });
  put_doubles("genesis_lon", [](const EventRow& r) { return r.genesis_lon; });
  put_doubles("genesis_lat", [](const EventRow& r) { return r.genesis_lat; });
  put_doubles("lysis_lon", [](const EventRow& r) { return r.lysis_lon; });
  put_doubles("lysis_lat", [](const EventRow& r) { return r.lysis_lat; });
  put_doubles("path_km", [](const EventRow& r) { return r.path_km; });
}

// The member is fully built before the write, so if the write throws, its destructor still runs.
TextFile::TextFile(std::string path, const std::string& text) : file_(std::move(path)) { file_.write(text); }

void TextFile::commit() { file_.commit(); }

}  // namespace tonguescan::events
