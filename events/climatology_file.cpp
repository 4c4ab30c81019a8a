/*
 * Opens a streamer climatology, checks its layout once in the constructor, and then serves status
 * and grid values from variable ids kept per hemisphere. Coordinates, time axis and thresholds are
 * held in memory, while the large grids are read from disk on request into the caller's buffer.
 * The reading methods take the netCDF mutex themselves; the functions that write a derived file
 * leave locking to their caller. A derived file is built through PartialFile: coordinates and
 * global attributes are defined first, coordinate values are put afterwards, and commit() gives
 * the file its final name.
 */
#include "events/climatology_file.hpp"

#include <algorithm>
#include <cstdio>
#include <map>
#include <mutex>

#include "extraction/selection.hpp"
#include "files/atomic_replace.hpp"

namespace tonguescan::events {
namespace {

using extraction::Hemisphere;

// Index into grid_var_ and status_var_. A hemisphere that the file lacks keeps the id -1 there, so
// status() and read() are meant for members of hems().
int hem_slot(Hemisphere h) { return h == Hemisphere::north ? 0 : 1; }

// Gives an empty string for an attribute that is absent, not text, unreadable or of zero length,
// so callers cannot tell these apart. Trailing NUL characters, which some writers store with the
// text, are cut off. The caller holds the netCDF mutex.
std::string text_of(const cf::Dataset& nc, int varid, const char* name) {
  cf::AttInfo att;
  std::string s;
  if (nc.att_info(varid, name, att) != 0 || att.type != cf::Type::text) return {};
  if (att.length > 0 && nc.get_att_text(varid, name, s) != 0) return {};
  while (!s.empty() && s.back() == '\0') s.pop_back();
  return s;
}

}  // namespace

ClimatologyFile::ClimatologyFile(const std::string& path) : path_(path) {
  std::lock_guard lock(cf::netcdf_mutex());
  if (cf::File::open(path, false, file_) != 0) throw InputError(path + ": not a readable netCDF file");
  const cf::Dataset& nc = file_;
  const std::string not_one = path + ": not a tonguescan climatology file (";
  auto dim = [&](const char* name) {
    int id;
    std::size_t len;
    if (nc.find_dim(name, id) != 0 || nc.dim_length(id, len) != 0)
      throw InputError(not_one + "no " + name + " dimension)");
    return std::pair{id, len};
  };
  const auto [dt, nt] = dim("time");
  const auto [dk, nk] = dim("level");
  const auto [dy, ny] = dim("lat");
  const auto [dx, nx] = dim("lon");
  nt_ = nt;
  // Requires a one-dimensional variable on exactly the dimension of the same name, so its length
  // always agrees with the grids' axis. The id is handed back only where attributes are copied
  // from the variable later.
  auto coordinate = [&](const char* name, int want_dim, std::size_t len, int* id_out) {
    int id;
    cf::VarInfo info;
    if (nc.find_var(name, id) != 0 || nc.var_info(id, info) != 0 || info.dims.size() != 1 || info.dims[0] != want_dim)
      throw InputError(not_one + "no " + name + " coordinate)");
    std::vector<double> v(len);
    if (len > 0 && nc.get_var<double>(id, v) != 0)
      throw InputError(path + ": the " + std::string(name) + " coordinate cannot be read");
    if (id_out) *id_out = id;
    return v;
  };
  lat_ = coordinate("lat", dy, ny, nullptr);
  lon_ = coordinate("lon", dx, nx, nullptr);
  level_values_ = coordinate("level", dk, nk, &level_var_);
  if (nx < 2 || ny < 2) throw InputError(not_one + "a grid of fewer than 2 x 2 cells)");
  int tv;
  // The time dimension is required but its variable is optional. If the variable exists, it must
  // still pass the coordinate check.
  if (nc.find_var("time", tv) == 0) {
    TimeAxis axis;
    axis.values = coordinate("time", dt, nt, &time_var_);
    axis.units = text_of(nc, time_var_, "units");
    axis.calendar = text_of(nc, time_var_, "calendar");
    // A missing calendar counts as "standard". An unknown calendar or undecodable units do not
    // reject the file: parsed stays empty and the raw values remain usable.
    const auto cal = extraction::parse_calendar(axis.calendar.empty() ? "standard" : axis.calendar);
    if (cal) axis.parsed = extraction::parse_time_units(axis.units, *cal);
    time_ = std::move(axis);
  }
  for (Hemisphere h : {Hemisphere::north, Hemisphere::south}) {
    const std::string code = extraction::hem_code(h);
    const std::string grid_name = "streamer_" + code, status_name = "status_" + code;
    int id;
    // One hemisphere may be missing; only a file with neither is refused, after the loop.
    if (nc.find_var(grid_name, id) != 0) continue;
    cf::VarInfo info;
    // The order of the dimensions matters as well as their set, because read() builds its start
    // and count arrays as time, level, lat, lon.
    if (nc.var_info(id, info) != 0 || info.type != cf::Type::int16 || info.dims != std::vector<int>{dt, dk, dy, dx})
      throw InputError(not_one + grid_name + " is not short on (time, level, lat, lon))");
    int sid;
    if (nc.find_var(status_name, sid) != 0)
      throw InputError(path + ": no run status (" + status_name +
                       "): made by an older tonguescan climatology; make it again");
    if (nc.var_info(sid, info) != 0 || info.type != cf::Type::int8 || info.dims != std::vector<int>{dt, dk})
      throw InputError(path + ": " + status_name + " is not byte on (time, level)");
    grid_var_[hem_slot(h)] = id;
    // Each chunk is read once and wholly: without a chunk cache it goes
    // straight into the caller's buffer instead of through a copy.
    nc.drop_chunk_cache(id);
    status_var_[hem_slot(h)] = sid;
    hems_.push_back(h);
  }
  if (hems_.empty()) throw InputError(not_one + "no streamer_nh or streamer_sh)");
  auto number = [&](const char* name) -> std::optional<float> {
    float value;
    if (nc.get_att<float>(cf::global, name, std::span(&value, 1)) == 0) return value;
    return std::nullopt;
  };
  threshold_ = number("threshold");
  threshold_sh_ = number("threshold_sh");
}

ClimatologyFile::~ClimatologyFile() = default;

std::string ClimatologyFile::text_attribute(const char* name) const {
  std::lock_guard lock(cf::netcdf_mutex());
  return text_of(file_, cf::global, name);
}

// An absent attribute stays in the list with an empty value, which put_derived_globals() skips.
// Every text_attribute() call locks the mutex, so call this before taking it.
std::vector<std::pair<const char*, std::string>> ClimatologyFile::carried_attributes() const {
  std::vector<std::pair<const char*, std::string>> a;
  for (const char* name : {"sense", "input_file", "input_variable"}) a.emplace_back(name, text_attribute(name));
  return a;
}

std::vector<std::int8_t> ClimatologyFile::status(Hemisphere hem) const {
  std::vector<std::int8_t> s(nt_ * levels());
  if (s.empty()) return s;
  std::lock_guard lock(cf::netcdf_mutex());
  if (file_.get_var<std::int8_t>(status_var_[hem_slot(hem)], s) != 0)
    throw std::runtime_error(path_ + ": the run status cannot be read");
  return s;
}

// Step s, level k, row y, column x of the request lands at ((s * levels + k) * ny + y) * nx + x,
// with s counted from first. For 2 steps, 3 levels and a 121 x 241 grid, out gets 2 * 3 * 29161 =
// 174966 values. An empty request returns before the read, so first + count - 1 in the error text
// cannot wrap below zero.
void ClimatologyFile::read(Hemisphere hem, std::size_t first, std::size_t count, std::vector<std::int16_t>& out) const {
  out.resize(count * levels() * cells());
  if (out.empty()) return;
  std::lock_guard lock(cf::netcdf_mutex());
  const std::size_t start[4] = {first, 0, 0, 0}, counts[4] = {count, levels(), ny(), nx()};
  const int status = file_.get_vara<std::int16_t>(grid_var_[hem_slot(hem)], start, counts, out);
  if (status != 0)
    throw std::runtime_error(path_ + ": the streamers of time steps " + std::to_string(first) + " to " +
                             std::to_string(first + count - 1) + " cannot be read (" + cf::error_text(status) + ")");
}

// Counts each exact difference between neighbouring times. Times 0, 6, 12, 24, 36 give 6 twice and
// 12 twice; 6 comes first in the map and 12 does not exceed its count, so the result is 6.
std::optional<double> ClimatologyFile::usual_step() const {
  if (nt_ < 2) return std::nullopt;
  if (!time_) return 1.0;
  std::map<double, std::size_t> seen;
  for (std::size_t t = 1; t < nt_; ++t) ++seen[time_->values[t] - time_->values[t - 1]];
  double best = 0.0;
  std::size_t most = 0;
  for (const auto& [step, n] : seen)  // ascending: the smallest of equally frequent ones wins
    if (n > most) {
      most = n;
      best = step;
    }
  return best;
}

// The caller holds the netCDF mutex. Dimensions come before the variables that use them, and the
// returned ids are in the order of the climatology's grids.
std::vector<int> ClimatologyFile::define_coordinates(const PartialFile& file, std::size_t time_length,
                                                     int& time_id) const {
  const cf::Dataset& out = file.nc();
  auto check = [&](int status, const std::string& what) { file.check(status, what); };
  int dt, dk, dy, dx;
  check(out.def_dim("time", time_length == 0 ? cf::unlimited : time_length, dt), "time");
  check(out.def_dim("level", levels(), dk), "level");
  check(out.def_dim("lat", ny(), dy), "lat");
  check(out.def_dim("lon", nx(), dx), "lon");
  time_id = -1;
  int vk, vy, vx;
  // The coordinates' attributes as they are in the climatology.
  auto copy_attributes = [&](int from, int to) {
    cf::VarInfo info;
    if (file_.var_info(from, info) != 0) return;
    for (int a = 0; a < info.natts; ++a) {
      std::string name;
      // An attribute whose name cannot be read is passed over, whereas a failed copy throws.
      if (file_.att_name(from, a, name) == 0 && name != "_FillValue") check(file_.copy_att(from, name, out, to), name);
    }
  };
  const int time_dims[1] = {dt}, level_dims[1] = {dk};
  if (time_) {
    check(out.def_var("time", cf::Type::float64, time_dims, time_id), "time");
    copy_attributes(time_var_, time_id);
  }
  check(out.def_var("level", cf::Type::float64, level_dims, vk), "level");
  copy_attributes(level_var_, vk);
  check(out.def_coordinate("lat", dy, "latitude", "degrees_north", "Y", vy), "lat");
  check(out.def_coordinate("lon", dx, "longitude", "degrees_east", "X", vx), "lon");
  return {dt, dk, dy, dx};
}

// Looks the variables up by name in the output, so define_coordinates() must have run on it. With
// copy_time false, a time variable defined there is left for the caller to fill.
void ClimatologyFile::put_coordinates(const PartialFile& file, bool copy_time) const {
  const cf::Dataset& out = file.nc();
  auto put = [&](const char* name, const std::vector<double>& v) {
    int id;
    if (v.empty()) return;
    const std::size_t start[1] = {0}, count[1] = {v.size()};
    file.check(out.find_var(name, id), name);
    file.check(out.put_vara<double>(id, start, count, v), name);
  };
  put("level", level_values_);
  put("lat", lat_);
  put("lon", lon_);
  if (copy_time && time_) put("time", time_->values);
}

void put_derived_globals(const PartialFile& out, const ClimatologyFile& clim,
                         const std::vector<std::pair<const char*, std::string>>& carried,
                         const std::string& climatology_path, const std::string& history, const std::string& source) {
  const cf::Dataset& nc = out.nc();
  out.check(nc.put_att_text(cf::global, "Conventions", "CF-1.8"), "attributes");
  out.check(nc.put_att_text(cf::global, "history", history), "attributes");
  out.check(nc.put_att_text(cf::global, "source", source), "attributes");
  out.check(nc.put_att_text(cf::global, "climatology_file", climatology_path), "attributes");
  // Empty values are left out, so an attribute missing from the climatology is not turned into an
  // empty one here.
  for (const auto& [name, value] : carried)
    if (!value.empty()) out.check(nc.put_att_text(cf::global, name, value), "attributes");
  for (const auto& [name, value] : {std::pair{"threshold", clim.threshold()}, {"threshold_sh", clim.threshold_sh()}})
    if (value) out.check(nc.put_att<float>(cf::global, name, *value), "attributes");
}

// temp_ is derived from path_, not from the moved-from parameter; this relies on path_ being
// declared first.
PartialFile::PartialFile(std::string path) : path_(std::move(path)), temp_(files::part_name(path_)) {
  const int status = cf::File::create(temp_, file_);
  if (status != 0) {
    std::remove(temp_.c_str());  // no destructor runs for an object not made
    throw std::runtime_error(path_ + ": cannot be written (" + cf::error_text(status) + ")");
  }
}

// Names the final path, not the temporary one, since that is the file the user asked for.
void PartialFile::check(int status, const std::string& what) const {
  if (status != 0)
    throw std::runtime_error(path_ + ": cannot be written (" + what + ": " + cf::error_text(status) + ")");
}

// Closing comes first because buffered data may be written only then, and a failure must show
// before the rename. committed_ is set last, so if either step throws, the destructor still
// removes the partial file.
void PartialFile::commit() {
  check(file_.close(), "close");
  files::rename_into_place(temp_, path_);
  committed_ = true;
}

PartialFile::~PartialFile() {
  file_ = cf::File();  // closed before its partial file goes
  if (!committed_) std::remove(temp_.c_str());
}

}  // namespace tonguescan::events
