#include "climatology/cf_output.hpp"

#include <netcdf.h>

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <stdexcept>

#include "extraction/netcdf_lock.hpp"
#include "files/atomic_replace.hpp"

namespace tonguescan::climatology {
namespace {

using extraction::Hemisphere;

// Deflation level 1, as climate archives use: on these grids of few
// distinct values it keeps most of the gain of the higher levels (a file a
// third larger than level 4) at a third of their time, and the compression
// runs on the one thread that writes, through which every run passes.
constexpr int deflate_level = 1;

int put_text(int ncid, int varid, const char* name, const std::string& value) {
  return nc_put_att_text(ncid, varid, name, value.size(), value.c_str());
}

// The file's time units: the input's, but calendar months and years (which
// CF readers other than CDO refuse to decode) as days since the same
// reference date.
std::string time_units_of(const extraction::TimeUnits& units) {
  if (units.months_per_unit == 0) return units.text;
  return "days since " + extraction::format_date(units.reference);
}

}  // namespace

void CfOutput::check(int status, const std::string& what) {
  if (status != NC_NOERR) damaged_ = true;
  if (status != NC_NOERR)
    throw std::runtime_error(path_ + ": cannot be written (" + what + ": " + nc_strerror(status) + ")");
}

CfOutput::CfOutput(std::string path, const CfHeader& h, const extraction::FieldReader& reader,
                   const std::vector<std::size_t>& times, const std::vector<std::size_t>& levels)
    : path_(std::move(path)), temp_(files::part_name(path_)) {
  std::lock_guard lock(extraction::netcdf_mutex());
  nx_ = static_cast<std::size_t>(h.nx);
  ny_ = static_cast<std::size_t>(h.ny);
  fill_.assign(nx_ * ny_, no_run_fill);
  levels_ = levels.size();
  check(nc_create(temp_.c_str(), NC_CLOBBER | NC_NETCDF4, &ncid_), "create");
  int dt, dk, dy, dx;
  check(nc_def_dim(ncid_, "time", NC_UNLIMITED, &dt), "time dimension");
  check(nc_def_dim(ncid_, "level", levels.size(), &dk), "level dimension");
  check(nc_def_dim(ncid_, "lat", ny_, &dy), "lat dimension");
  check(nc_def_dim(ncid_, "lon", nx_, &dx), "lon dimension");
  int vt = -1, vk, vy, vx;
  if (reader.time()) {
    check(nc_def_var(ncid_, "time", NC_DOUBLE, 1, &dt, &vt), "time");
    check(put_text(ncid_, vt, "standard_name", "time"), "time");
    check(put_text(ncid_, vt, "axis", "T"), "time");
    check(put_text(ncid_, vt, "units", time_units_of(reader.time()->units)), "time");
    check(put_text(ncid_, vt, "calendar", extraction::calendar_name(reader.time()->units.calendar)), "time");
  }
  check(nc_def_var(ncid_, "level", NC_DOUBLE, 1, &dk, &vk), "level");
  const auto& vertical = reader.vertical();
  const std::string level_long_name = !vertical                     ? no_level_long_name
                                      : vertical->long_name.empty() ? vertical->name
                                                                    : vertical->long_name;
  check(put_text(ncid_, vk, "long_name", level_long_name), "level");
  // The input's description of its levels, so that tools see the same axis.
  if (vertical && !vertical->standard_name.empty())
    check(put_text(ncid_, vk, "standard_name", vertical->standard_name), "level");
  check(put_text(ncid_, vk, "axis", "Z"), "level");
  if (vertical && !vertical->units.empty()) check(put_text(ncid_, vk, "units", vertical->units), "level");
  if (vertical && !vertical->positive.empty()) check(put_text(ncid_, vk, "positive", vertical->positive), "level");
  check(nc_def_var(ncid_, "lat", NC_DOUBLE, 1, &dy, &vy), "lat");
  check(put_text(ncid_, vy, "standard_name", "latitude"), "lat");
  check(put_text(ncid_, vy, "units", "degrees_north"), "lat");
  check(put_text(ncid_, vy, "axis", "Y"), "lat");
  check(nc_def_var(ncid_, "lon", NC_DOUBLE, 1, &dx, &vx), "lon");
  check(put_text(ncid_, vx, "standard_name", "longitude"), "lon");
  check(put_text(ncid_, vx, "units", "degrees_east"), "lon");
  check(put_text(ncid_, vx, "axis", "X"), "lon");

  const int dims[4] = {dt, dk, dy, dx};
  const std::size_t chunks[4] = {1, levels.size(), ny_, nx_};
  for (Hemisphere hem : h.hems) {
    bool north = hem == Hemisphere::north;
    int& v = north ? var_nh_ : var_sh_;
    const char* name = north ? "streamer_nh" : "streamer_sh";
    check(nc_def_var(ncid_, name, NC_SHORT, 4, dims, &v), name);
    check(nc_def_var_chunking(ncid_, v, NC_CHUNKED, chunks), name);
    check(nc_def_var_deflate(ncid_, v, 1, 1, deflate_level), name);
    check(nc_def_var_fill(ncid_, v, 0, &no_run_fill), name);
    check(put_text(ncid_, v, "long_name", streamer_long_name(north)), name);
    check(put_text(ncid_, v, "comment", streamer_comment), name);
    check(put_text(ncid_, v, "units", "1"), name);
    int& st = north ? status_nh_ : status_sh_;
    const char* status_name = north ? "status_nh" : "status_sh";
    const int status_dims[2] = {dt, dk};
    // Many steps to a chunk: one byte per run, read whole by every reader.
    const std::size_t status_chunks[2] = {1024, levels.size()};
    check(nc_def_var(ncid_, status_name, NC_BYTE, 2, status_dims, &st), status_name);
    check(nc_def_var_chunking(ncid_, st, NC_CHUNKED, status_chunks), status_name);
    check(put_text(ncid_, st, "long_name", status_long_name(north)), status_name);
    check(nc_put_att_schar(ncid_, st, "flag_values", NC_BYTE, run_status_values.size(), run_status_values.data()),
          status_name);
    check(put_text(ncid_, st, "flag_meanings", run_status_meanings), status_name);
    const float threshold = north ? h.threshold : h.threshold_sh;
    check(nc_put_att_float(ncid_, v, "threshold", NC_FLOAT, 1, &threshold), name);
  }
  check(put_text(ncid_, NC_GLOBAL, "Conventions", cf_conventions), "attributes");
  check(put_text(ncid_, NC_GLOBAL, "history", h.history), "attributes");
  check(put_text(ncid_, NC_GLOBAL, "source", h.source), "attributes");
  check(put_text(ncid_, NC_GLOBAL, "sense", h.sense), "attributes");
  check(nc_put_att_float(ncid_, NC_GLOBAL, "threshold", NC_FLOAT, 1, &h.threshold), "attributes");
  check(nc_put_att_float(ncid_, NC_GLOBAL, "threshold_sh", NC_FLOAT, 1, &h.threshold_sh), "attributes");
  check(put_text(ncid_, NC_GLOBAL, "input_file", h.input_file), "attributes");
  check(put_text(ncid_, NC_GLOBAL, "input_variable", h.input_variable), "attributes");
  check(nc_enddef(ncid_), "definitions");

  std::vector<double> lat(ny_), lon(nx_);
  // Cell centres as the gridding places them: origin plus (index - 1) steps, in float.
  for (std::size_t j = 0; j < ny_; ++j) lat[j] = static_cast<double>(-90.0f + static_cast<float>(j) * h.spacing_deg);
  for (std::size_t i = 0; i < nx_; ++i) lon[i] = static_cast<double>(-180.0f + static_cast<float>(i) * h.spacing_deg);
  if (!h.lon.empty()) {
    lat = h.lat;
    lon = h.lon;
  }
  check(nc_put_var_double(ncid_, vy, lat.data()), "lat");
  check(nc_put_var_double(ncid_, vx, lon.data()), "lon");
  std::vector<double> lv;
  for (std::size_t k : levels) lv.push_back(reader.vertical() ? reader.vertical()->values[k] : 0.0);
  check(nc_put_var_double(ncid_, vk, lv.data()), "level");
  if (vt >= 0) {
    std::vector<double> tv;
    const extraction::TimeUnits& units = reader.time()->units;
    for (std::size_t t : times)
      tv.push_back(units.months_per_unit > 0 ? extraction::days_since_reference(units, reader.time()->values[t])
                                             : reader.time()->values[t]);
    std::size_t start = 0, count = tv.size();
    check(nc_put_vara_double(ncid_, vt, &start, &count, tv.data()), "time");
  }
}

void CfOutput::write(std::size_t t, std::size_t k, Hemisphere hem, std::span<const std::int16_t> grid,
                     RunStatus status) {
  Step& s = steps_[hem == Hemisphere::north ? 0 : 1];
  const std::size_t cells = nx_ * ny_;
  if (s.open && s.t != t) put_step(hem, s);  // a step left incomplete (not in run order)
  if (!s.open) {
    s.t = t;
    s.in = 0;
    s.open = true;
    s.cells.assign(levels_ * cells, no_run_fill);
    s.status.assign(levels_, static_cast<std::int8_t>(RunStatus::failed));
    if (k > 0) {
      // A resumed climatology starts within a step: its first levels are
      // in the file already.
      std::lock_guard lock(extraction::netcdf_mutex());
      const std::size_t start[4] = {t, 0, 0, 0}, count[4] = {1, k, ny_, nx_};
      check(nc_get_vara_short(ncid_, hem == Hemisphere::north ? var_nh_ : var_sh_, start, count, s.cells.data()),
            "streamers read back");
      const std::size_t status_start[2] = {t, 0}, status_count[2] = {1, k};
      check(nc_get_vara_schar(ncid_, hem == Hemisphere::north ? status_nh_ : status_sh_, status_start, status_count,
                              reinterpret_cast<signed char*>(s.status.data())),
            "status read back");
      s.in = k;
    }
  }
  std::copy_n(grid.empty() ? fill_.data() : grid.data(), cells,
              s.cells.begin() + static_cast<std::ptrdiff_t>(k * cells));
  s.status[k] = static_cast<std::int8_t>(status);
  if (++s.in == levels_) put_step(hem, s);
}

void CfOutput::put_step(Hemisphere hem, Step& s) {
  std::lock_guard lock(extraction::netcdf_mutex());
  const int v = hem == Hemisphere::north ? var_nh_ : var_sh_;
  const std::size_t start[4] = {s.t, 0, 0, 0}, count[4] = {1, levels_, ny_, nx_};
  check(nc_put_vara_short(ncid_, v, start, count, s.cells.data()), "streamers");
  const std::size_t status_start[2] = {s.t, 0}, status_count[2] = {1, levels_};
  check(nc_put_vara_schar(ncid_, hem == Hemisphere::north ? status_nh_ : status_sh_, status_start, status_count,
                          reinterpret_cast<const signed char*>(s.status.data())),
        "status");
  if (s.in == levels_) s.open = false;
}

std::unique_ptr<CfOutput> CfOutput::reopen(std::string path, const CfHeader& h, std::size_t times, std::size_t levels) {
  std::unique_ptr<CfOutput> o(new CfOutput());
  o->path_ = std::move(path);
  o->temp_ = files::part_name(o->path_);
  o->keep_partial_ = true;
  o->nx_ = static_cast<std::size_t>(h.nx);
  o->ny_ = static_cast<std::size_t>(h.ny);
  o->fill_.assign(o->nx_ * o->ny_, no_run_fill);
  o->levels_ = levels;
  std::lock_guard lock(extraction::netcdf_mutex());
  auto fail = [&](const std::string& what) {
    throw std::runtime_error(o->temp_ + ": cannot be resumed (" + what + "); run without --resume");
  };
  if (nc_open(o->temp_.c_str(), NC_WRITE, &o->ncid_) != NC_NOERR) {
    o->ncid_ = -1;
    fail("not a readable netCDF file");
  }
  auto dim_is = [&](const char* name, std::size_t want) {
    int id;
    std::size_t len;
    return nc_inq_dimid(o->ncid_, name, &id) == NC_NOERR && nc_inq_dimlen(o->ncid_, id, &len) == NC_NOERR &&
           len == want;
  };
  if (!dim_is("level", levels) || !dim_is("lat", o->ny_) || !dim_is("lon", o->nx_)) fail("other dimensions");
  if (h.has_time && !dim_is("time", times)) fail("other time steps");
  for (extraction::Hemisphere hem : h.hems) {
    bool north = hem == Hemisphere::north;
    if (nc_inq_varid(o->ncid_, north ? "streamer_nh" : "streamer_sh", north ? &o->var_nh_ : &o->var_sh_) != NC_NOERR)
      fail("other hemispheres");
    if (nc_inq_varid(o->ncid_, north ? "status_nh" : "status_sh", north ? &o->status_nh_ : &o->status_sh_) != NC_NOERR)
      fail("no run status");
  }
  return o;
}

void CfOutput::sync() {
  // A step in progress goes out as far as it is; its missing levels hold
  // the fill until the whole step is written.
  for (Hemisphere hem : {Hemisphere::north, Hemisphere::south})
    if (steps_[hem == Hemisphere::north ? 0 : 1].open) put_step(hem, steps_[hem == Hemisphere::north ? 0 : 1]);
  std::lock_guard lock(extraction::netcdf_mutex());
  check(nc_sync(ncid_), "sync");
}

void CfOutput::commit() {
  for (Hemisphere hem : {Hemisphere::north, Hemisphere::south})
    if (steps_[hem == Hemisphere::north ? 0 : 1].open) put_step(hem, steps_[hem == Hemisphere::north ? 0 : 1]);
  {
    std::lock_guard lock(extraction::netcdf_mutex());
    int status = nc_close(ncid_);
    ncid_ = -1;
    if (status != NC_NOERR) extraction::note_failed_close();
    check(status, "close");
  }
  files::rename_into_place(temp_, path_);
  committed_ = true;
}

CfOutput::~CfOutput() {
  if (ncid_ >= 0) {
    std::lock_guard lock(extraction::netcdf_mutex());
    if (nc_close(ncid_) != NC_NOERR) extraction::note_failed_close();
  }
  if (!committed_ && (!keep_partial_ || damaged_)) std::remove(temp_.c_str());
}

}  // namespace tonguescan::climatology
