#include "events/climatology_file.hpp"

#include <netcdf.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <mutex>

#include "extraction/netcdf_lock.hpp"
#include "extraction/selection.hpp"
#include "files/atomic_replace.hpp"

namespace tonguescan::events {
namespace {

using extraction::Hemisphere;

int hem_slot(Hemisphere h) { return h == Hemisphere::north ? 0 : 1; }

std::string text_of(int ncid, int varid, const char* name) {
  std::size_t len = 0;
  nc_type type;
  if (nc_inq_att(ncid, varid, name, &type, &len) != NC_NOERR || type != NC_CHAR) return {};
  std::string s(len, '\0');
  if (len > 0 && nc_get_att_text(ncid, varid, name, s.data()) != NC_NOERR) return {};
  while (!s.empty() && s.back() == '\0') s.pop_back();
  return s;
}

}  // namespace

int put_text_attribute(int ncid, int varid, const char* name, const std::string& value) {
  return nc_put_att_text(ncid, varid, name, value.size(), value.c_str());
}

ClimatologyFile::ClimatologyFile(const std::string& path) : path_(path) {
  std::lock_guard lock(extraction::netcdf_mutex());
  if (nc_open(path.c_str(), NC_NOWRITE, &ncid_) != NC_NOERR) {
    ncid_ = -1;
    throw InputError(path + ": not a readable netCDF file");
  }
  const std::string not_one = path + ": not a tonguescan climatology file (";
  auto dim = [&](const char* name) {
    int id;
    std::size_t len;
    if (nc_inq_dimid(ncid_, name, &id) != NC_NOERR || nc_inq_dimlen(ncid_, id, &len) != NC_NOERR)
      throw InputError(not_one + "no " + name + " dimension)");
    return std::pair{id, len};
  };
  const auto [dt, nt] = dim("time");
  const auto [dk, nk] = dim("level");
  const auto [dy, ny] = dim("lat");
  const auto [dx, nx] = dim("lon");
  nt_ = nt;
  auto coordinate = [&](const char* name, int want_dim, std::size_t len, int* id_out) {
    int id, ndims, dims[NC_MAX_VAR_DIMS];
    if (nc_inq_varid(ncid_, name, &id) != NC_NOERR || nc_inq_varndims(ncid_, id, &ndims) != NC_NOERR || ndims != 1 ||
        nc_inq_vardimid(ncid_, id, dims) != NC_NOERR || dims[0] != want_dim)
      throw InputError(not_one + "no " + name + " coordinate)");
    std::vector<double> v(len);
    if (len > 0 && nc_get_var_double(ncid_, id, v.data()) != NC_NOERR)
      throw InputError(path + ": the " + std::string(name) + " coordinate cannot be read");
    if (id_out) *id_out = id;
    return v;
  };
  lat_ = coordinate("lat", dy, ny, nullptr);
  lon_ = coordinate("lon", dx, nx, nullptr);
  level_values_ = coordinate("level", dk, nk, &level_var_);
  if (nx < 2 || ny < 2) throw InputError(not_one + "a grid of fewer than 2 x 2 cells)");
  int tv;
  if (nc_inq_varid(ncid_, "time", &tv) == NC_NOERR) {
    TimeAxis axis;
    axis.values = coordinate("time", dt, nt, &time_var_);
    axis.units = text_of(ncid_, time_var_, "units");
    axis.calendar = text_of(ncid_, time_var_, "calendar");
    const auto cal = extraction::parse_calendar(axis.calendar.empty() ? "standard" : axis.calendar);
    if (cal) axis.parsed = extraction::parse_time_units(axis.units, *cal);
    time_ = std::move(axis);
  }
  for (Hemisphere h : {Hemisphere::north, Hemisphere::south}) {
    const std::string code = extraction::hem_code(h);
    const std::string grid_name = "streamer_" + code, status_name = "status_" + code;
    int id;
    if (nc_inq_varid(ncid_, grid_name.c_str(), &id) != NC_NOERR) continue;
    nc_type type;
    int ndims, dims[NC_MAX_VAR_DIMS];
    if (nc_inq_vartype(ncid_, id, &type) != NC_NOERR || type != NC_SHORT ||
        nc_inq_varndims(ncid_, id, &ndims) != NC_NOERR || ndims != 4 || nc_inq_vardimid(ncid_, id, dims) != NC_NOERR ||
        dims[0] != dt || dims[1] != dk || dims[2] != dy || dims[3] != dx)
      throw InputError(not_one + grid_name + " is not short on (time, level, lat, lon))");
    int sid;
    if (nc_inq_varid(ncid_, status_name.c_str(), &sid) != NC_NOERR)
      throw InputError(path + ": no run status (" + status_name +
                       "): made by an older tonguescan climatology; make it again");
    if (nc_inq_vartype(ncid_, sid, &type) != NC_NOERR || type != NC_BYTE ||
        nc_inq_varndims(ncid_, sid, &ndims) != NC_NOERR || ndims != 2 ||
        nc_inq_vardimid(ncid_, sid, dims) != NC_NOERR || dims[0] != dt || dims[1] != dk)
      throw InputError(path + ": " + status_name + " is not byte on (time, level)");
    grid_var_[hem_slot(h)] = id;
    // Each chunk is read once and wholly: without a chunk cache it goes
    // straight into the caller's buffer instead of through a copy.
    nc_set_var_chunk_cache(ncid_, id, 0, 0, 0.0f);
    status_var_[hem_slot(h)] = sid;
    hems_.push_back(h);
  }
  if (hems_.empty()) throw InputError(not_one + "no streamer_nh or streamer_sh)");
  auto number = [&](const char* name) -> std::optional<float> {
    float value;
    nc_type type;
    std::size_t len;
    if (nc_inq_att(ncid_, NC_GLOBAL, name, &type, &len) == NC_NOERR && len == 1 &&
        nc_get_att_float(ncid_, NC_GLOBAL, name, &value) == NC_NOERR)
      return value;
    return std::nullopt;
  };
  threshold_ = number("threshold");
  threshold_sh_ = number("threshold_sh");
}

ClimatologyFile::~ClimatologyFile() {
  if (ncid_ >= 0) {
    std::lock_guard lock(extraction::netcdf_mutex());
    nc_close(ncid_);
  }
}

std::string ClimatologyFile::text_attribute(const char* name) const {
  std::lock_guard lock(extraction::netcdf_mutex());
  return text_of(ncid_, NC_GLOBAL, name);
}

std::vector<std::pair<const char*, std::string>> ClimatologyFile::carried_attributes() const {
  std::vector<std::pair<const char*, std::string>> a;
  for (const char* name : {"sense", "input_file", "input_variable"}) a.emplace_back(name, text_attribute(name));
  return a;
}

std::vector<std::int8_t> ClimatologyFile::status(Hemisphere hem) const {
  std::vector<std::int8_t> s(nt_ * levels());
  if (s.empty()) return s;
  std::lock_guard lock(extraction::netcdf_mutex());
  if (nc_get_var_schar(ncid_, status_var_[hem_slot(hem)], reinterpret_cast<signed char*>(s.data())) != NC_NOERR)
    throw std::runtime_error(path_ + ": the run status cannot be read");
  return s;
}

void ClimatologyFile::read(Hemisphere hem, std::size_t first, std::size_t count, std::vector<std::int16_t>& out) const {
  out.resize(count * levels() * cells());
  if (out.empty()) return;
  std::lock_guard lock(extraction::netcdf_mutex());
  const std::size_t start[4] = {first, 0, 0, 0}, counts[4] = {count, levels(), ny(), nx()};
  const int status = nc_get_vara_short(ncid_, grid_var_[hem_slot(hem)], start, counts, out.data());
  if (status != NC_NOERR)
    throw std::runtime_error(path_ + ": the streamers of time steps " + std::to_string(first) + " to " +
                             std::to_string(first + count - 1) + " cannot be read (" + nc_strerror(status) + ")");
}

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

std::vector<int> ClimatologyFile::define_coordinates(int ncid, std::size_t time_length, int& time_id) const {
  auto check = [&](int status, const char* what) {
    if (status != NC_NOERR) throw std::runtime_error(std::string("cannot define ") + what + ": " + nc_strerror(status));
  };
  int dt, dk, dy, dx;
  check(nc_def_dim(ncid, "time", time_length == 0 ? NC_UNLIMITED : time_length, &dt), "time");
  check(nc_def_dim(ncid, "level", levels(), &dk), "level");
  check(nc_def_dim(ncid, "lat", ny(), &dy), "lat");
  check(nc_def_dim(ncid, "lon", nx(), &dx), "lon");
  time_id = -1;
  int vk, vy, vx;
  // The coordinates' attributes as they are in the climatology.
  auto copy_attributes = [&](int from, int to) {
    int natts = 0;
    nc_inq_varnatts(ncid_, from, &natts);
    for (int a = 0; a < natts; ++a) {
      char name[NC_MAX_NAME + 1];
      if (nc_inq_attname(ncid_, from, a, name) == NC_NOERR && std::string(name) != "_FillValue")
        check(nc_copy_att(ncid_, from, name, ncid, to), name);
    }
  };
  if (time_) {
    check(nc_def_var(ncid, "time", NC_DOUBLE, 1, &dt, &time_id), "time");
    copy_attributes(time_var_, time_id);
  }
  check(nc_def_var(ncid, "level", NC_DOUBLE, 1, &dk, &vk), "level");
  copy_attributes(level_var_, vk);
  check(nc_def_var(ncid, "lat", NC_DOUBLE, 1, &dy, &vy), "lat");
  check(put_text_attribute(ncid, vy, "standard_name", "latitude"), "lat");
  check(put_text_attribute(ncid, vy, "units", "degrees_north"), "lat");
  check(put_text_attribute(ncid, vy, "axis", "Y"), "lat");
  check(nc_def_var(ncid, "lon", NC_DOUBLE, 1, &dx, &vx), "lon");
  check(put_text_attribute(ncid, vx, "standard_name", "longitude"), "lon");
  check(put_text_attribute(ncid, vx, "units", "degrees_east"), "lon");
  check(put_text_attribute(ncid, vx, "axis", "X"), "lon");
  return {dt, dk, dy, dx};
}

void ClimatologyFile::put_coordinates(int ncid, bool copy_time) const {
  auto put = [&](const char* name, const std::vector<double>& v) {
    int id;
    if (v.empty()) return;
    const std::size_t start = 0, count = v.size();
    if (nc_inq_varid(ncid, name, &id) != NC_NOERR || nc_put_vara_double(ncid, id, &start, &count, v.data()) != NC_NOERR)
      throw std::runtime_error(std::string("cannot write ") + name);
  };
  put("level", level_values_);
  put("lat", lat_);
  put("lon", lon_);
  if (copy_time && time_) put("time", time_->values);
}

void put_derived_globals(const PartialFile& out, const ClimatologyFile& clim,
                         const std::vector<std::pair<const char*, std::string>>& carried,
                         const std::string& climatology_path, const std::string& history, const std::string& source) {
  const int ncid = out.ncid();
  out.check(put_text_attribute(ncid, NC_GLOBAL, "Conventions", "CF-1.8"), "attributes");
  out.check(put_text_attribute(ncid, NC_GLOBAL, "history", history), "attributes");
  out.check(put_text_attribute(ncid, NC_GLOBAL, "source", source), "attributes");
  out.check(put_text_attribute(ncid, NC_GLOBAL, "climatology_file", climatology_path), "attributes");
  for (const auto& [name, value] : carried)
    if (!value.empty()) out.check(put_text_attribute(ncid, NC_GLOBAL, name, value), "attributes");
  for (const auto& [name, value] : {std::pair{"threshold", clim.threshold()}, {"threshold_sh", clim.threshold_sh()}})
    if (value) out.check(nc_put_att_float(ncid, NC_GLOBAL, name, NC_FLOAT, 1, &*value), "attributes");
}

PartialFile::PartialFile(std::string path) : path_(std::move(path)), temp_(files::part_name(path_)) {
  std::lock_guard lock(extraction::netcdf_mutex());
  const int status = nc_create(temp_.c_str(), NC_CLOBBER | NC_NETCDF4, &ncid_);
  if (status != NC_NOERR) {
    ncid_ = -1;
    std::remove(temp_.c_str());  // no destructor runs for an object not made
    throw std::runtime_error(path_ + ": cannot be written (" + nc_strerror(status) + ")");
  }
}

void PartialFile::check(int status, const std::string& what) const {
  if (status != NC_NOERR)
    throw std::runtime_error(path_ + ": cannot be written (" + what + ": " + nc_strerror(status) + ")");
}

void PartialFile::commit() {
  {
    std::lock_guard lock(extraction::netcdf_mutex());
    const int status = nc_close(ncid_);
    ncid_ = -1;
    check(status, "close");
  }
  files::rename_into_place(temp_, path_);
  committed_ = true;
}

PartialFile::~PartialFile() {
  if (ncid_ >= 0) {
    std::lock_guard lock(extraction::netcdf_mutex());
    nc_close(ncid_);
  }
  if (!committed_) std::remove(temp_.c_str());
}

}  // namespace tonguescan::events
