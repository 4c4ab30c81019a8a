/*
 * Writes a gridded climatology into a netCDF file under a partial name and renames it into place
 * once complete. The constructor lays out dimensions, variables and coordinates, or reopen() picks
 * up a partial file after checking that its shape fits. Then write() gathers the levels of one
 * time step per hemisphere in steps_, and put_step() sends the gathered step out as a single
 * chunk, either as joined compressed parts through chunks_ or as plain cells through netCDF. The
 * gathering state and the shared buffers have no lock of their own, so write(), sync() and
 * commit() must not overlap. A caller ends with commit(); without it the destructor decides
 * whether the partial file stays.
 */
#include "climatology/cf_output.hpp"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <span>
#include <stdexcept>

#include "files/atomic_replace.hpp"

namespace tonguescan::climatology {
namespace {

using extraction::Hemisphere;

// The file's time units: the input's, but calendar months and years (which
// CF readers other than CDO refuse to decode) as days since the same
// reference date.
std::string time_units_of(const extraction::TimeUnits& units) {
  // Zero months per unit marks units that need no conversion. The test must agree with the one in
  // define() that converts the time values, or the units text and the numbers would describe
  // different dates.
  if (units.months_per_unit == 0) return units.text;
  return "days since " + extraction::format_date(units.reference);
}

}  // namespace

// CfOutput::deflate_level is 1, as climate archives use: on these grids of
// few distinct values it keeps most of the gain of the higher levels (a
// file a third larger than level 4) at a third of their time.

void CfOutput::check(int status, const std::string& what) {
  // Set before the throw, so that the destructor removes the partial file even when keep_partial_
  // is set.
  if (status != 0) damaged_ = true;
  if (status != 0)
    throw std::runtime_error(path_ + ": cannot be written (" + what + ": " + cf::error_text(status) + ")");
}

// path_ is declared before temp_, so it already holds the moved string when part_name() reads it.
// The definitions and coordinates are written first, because open_chunks() works on variables that
// define() has made.
CfOutput::CfOutput(std::string path, const CfHeader& h, const extraction::FieldReader& reader,
                   const std::vector<std::size_t>& times, const std::vector<std::size_t>& levels, ChunkWriting chunks)
    : path_(std::move(path)), temp_(files::part_name(path_)) {
  try {
    define(h, reader, times, levels);
    if (chunks == ChunkWriting::from_parts) open_chunks(h.hems, times.size());
  } catch (...) {
    // No destructor runs for an object not made: the partial file goes here.
    chunks_.close();
    // Assigning an empty File lets go of the open one, so that the name is removed only after its
    // handles are gone.
    file_ = cf::File();
    std::remove(temp_.c_str());
    throw;
  }
}

// Runs in two stages: dimensions, variables, filters and attributes up to enddef(), then the
// coordinate values. Chunking, deflation and fill of a netCDF-4 variable have to be set before its
// definition ends, so new settings belong in the first stage.
void CfOutput::define(const CfHeader& h, const extraction::FieldReader& reader, const std::vector<std::size_t>& times,
                      const std::vector<std::size_t>& levels) {
  std::lock_guard lock(cf::netcdf_mutex());
  nx_ = static_cast<std::size_t>(h.nx);
  ny_ = static_cast<std::size_t>(h.ny);
  // One level's worth of fill, used by write() for a run without a grid and by fill_part() for a
  // level that has not come.
  fill_.assign(nx_ * ny_, no_run_fill);
  levels_ = levels.size();
  check(cf::File::create(temp_, file_), "create");
  const cf::Dataset& nc = file_;
  int dt, dk, dy, dx;
  check(nc.def_dim("time", cf::unlimited, dt), "time dimension");
  check(nc.def_dim("level", levels.size(), dk), "level dimension");
  check(nc.def_dim("lat", ny_, dy), "lat dimension");
  check(nc.def_dim("lon", nx_, dx), "lon dimension");
  const int time_dims[1] = {dt}, level_dims[1] = {dk};
  // vt stays -1 when the input has no time coordinate, and the test further down then skips the
  // time values. The time dimension exists either way, since the streamer variables need it.
  int vt = -1, vk, vy, vx;
  if (reader.time()) {
    check(nc.def_var("time", cf::Type::float64, time_dims, vt), "time");
    check(nc.put_att_text(vt, "standard_name", "time"), "time");
    check(nc.put_att_text(vt, "axis", "T"), "time");
    check(nc.put_att_text(vt, "units", time_units_of(reader.time()->units)), "time");
    check(nc.put_att_text(vt, "calendar", extraction::calendar_name(reader.time()->units.calendar)), "time");
  }
  check(nc.def_var("level", cf::Type::float64, level_dims, vk), "level");
  const auto& vertical = reader.vertical();
  // Falls back in two steps: without a vertical coordinate a fixed text, with one that lacks a
  // long name its plain name.
  const std::string level_long_name = !vertical                     ? no_level_long_name
                                      : vertical->long_name.empty() ? vertical->name
                                                                    : vertical->long_name;
  check(nc.put_att_text(vk, "long_name", level_long_name), "level");
  // The input's description of its levels, so that tools see the same axis.
  if (vertical && !vertical->standard_name.empty())
    check(nc.put_att_text(vk, "standard_name", vertical->standard_name), "level");
  check(nc.put_att_text(vk, "axis", "Z"), "level");
  if (vertical && !vertical->units.empty()) check(nc.put_att_text(vk, "units", vertical->units), "level");
  if (vertical && !vertical->positive.empty()) check(nc.put_att_text(vk, "positive", vertical->positive), "level");
  check(nc.def_coordinate("lat", dy, "latitude", "degrees_north", "Y", vy), "lat");
  check(nc.def_coordinate("lon", dx, "longitude", "degrees_east", "X", vx), "lon");

  const int dims[4] = {dt, dk, dy, dx};
  // One time step with all its levels makes a chunk, which is exactly what put_step() writes. With
  // 3 levels on a 360 by 181 grid that is 195480 cells, or 390960 bytes before deflation.
  const std::size_t chunks[4] = {1, levels.size(), ny_, nx_};
  for (Hemisphere hem : h.hems) {
    bool north = hem == Hemisphere::north;
    // A reference to the member, so that def_var() stores the id where the later writes look for
    // it. A hemisphere that was not asked for keeps -1.
    int& v = north ? var_nh_ : var_sh_;
    const char* name = north ? "streamer_nh" : "streamer_sh";
    check(nc.def_var(name, cf::Type::int16, dims, v), name);
    check(nc.def_chunking(v, chunks), name);
    check(nc.def_deflate(v, true, deflate_level), name);
    check(nc.def_fill<std::int16_t>(v, no_run_fill), name);
    check(nc.put_att_text(v, "long_name", streamer_long_name(north)), name);
    check(nc.put_att_text(v, "comment", streamer_comment), name);
    check(nc.put_att_text(v, "units", "1"), name);
    int& st = north ? status_nh_ : status_sh_;
    const char* status_name = north ? "status_nh" : "status_sh";
    const int status_dims[2] = {dt, dk};
    // Many steps to a chunk: one byte per run, read whole by every reader.
    const std::size_t status_chunks[2] = {1024, levels.size()};
    check(nc.def_var(status_name, cf::Type::int8, status_dims, st), status_name);
    check(nc.def_chunking(st, status_chunks), status_name);
    check(nc.put_att_text(st, "long_name", status_long_name(north)), status_name);
    check(nc.put_att<std::int8_t>(st, "flag_values", std::span<const std::int8_t>(run_status_values)), status_name);
    check(nc.put_att_text(st, "flag_meanings", run_status_meanings), status_name);
    const float threshold = north ? h.threshold : h.threshold_sh;
    check(nc.put_att<float>(v, "threshold", threshold), name);
  }
  check(nc.put_att_text(cf::global, "Conventions", cf_conventions), "attributes");
  check(nc.put_att_text(cf::global, "history", h.history), "attributes");
  check(nc.put_att_text(cf::global, "source", h.source), "attributes");
  check(nc.put_att_text(cf::global, "sense", h.sense), "attributes");
  check(nc.put_att<float>(cf::global, "threshold", h.threshold), "attributes");
  check(nc.put_att<float>(cf::global, "threshold_sh", h.threshold_sh), "attributes");
  check(nc.put_att_text(cf::global, "input_file", h.input_file), "attributes");
  check(nc.put_att_text(cf::global, "input_variable", h.input_variable), "attributes");
  check(nc.enddef(), "definitions");

  // With a spacing of 0.5, j = 3 gives latitude -88.5 and i = 2 gives longitude -179. The sum is
  // made in float and widened afterwards, so the stored doubles carry the float rounding.
  std::vector<double> lat(ny_), lon(nx_);
  // Cell centres as the gridding places them: origin plus (index - 1) steps, in float.
  for (std::size_t j = 0; j < ny_; ++j) lat[j] = static_cast<double>(-90.0f + static_cast<float>(j) * h.spacing_deg);
  for (std::size_t i = 0; i < nx_; ++i) lon[i] = static_cast<double>(-180.0f + static_cast<float>(i) * h.spacing_deg);
  // Only lon is tested, so a header with its own grid must fill both lists, with nx and ny values.
  if (!h.lon.empty()) {
    lat = h.lat;
    lon = h.lon;
  }
  check(nc.put_var<double>(vy, lat), "lat");
  check(nc.put_var<double>(vx, lon), "lon");
  std::vector<double> lv;
  for (std::size_t k : levels) lv.push_back(reader.vertical() ? reader.vertical()->values[k] : 0.0);
  check(nc.put_var<double>(vk, lv), "level");
  if (vt >= 0) {
    std::vector<double> tv;
    const extraction::TimeUnits& units = reader.time()->units;
    for (std::size_t t : times)
      tv.push_back(units.months_per_unit > 0 ? extraction::days_since_reference(units, reader.time()->values[t])
                                             : reader.time()->values[t]);
    // The time dimension is unlimited and still has length 0 here, so the count is given
    // explicitly; this write is what makes it grow to the number of selected times.
    const std::size_t start[1] = {0}, count[1] = {tv.size()};
    check(nc.put_vara<double>(vt, start, count, tv), "time");
  }
}

// chunk_var_ holds a variable's position in names, not its netCDF id: with the southern hemisphere
// alone, chunk_var_[1] is 0 and chunk_var_[0] stays -1.
void CfOutput::open_chunks(const std::vector<Hemisphere>& hems, std::size_t times) {
  std::vector<std::string> names;
  for (Hemisphere hem : hems) {
    chunk_var_[hem == Hemisphere::north ? 0 : 1] = static_cast<int>(names.size());
    names.emplace_back(hem == Hemisphere::north ? "streamer_nh" : "streamer_sh");
  }
  const std::size_t chunk[4] = {1, levels_, ny_, nx_};
  // Every step's chunk may come before the steps ahead of it are written:
  // the variables take their whole length at once, as netCDF would give
  // them by the last step.
  const std::size_t extent[4] = {std::max<std::size_t>(times, 1), levels_, ny_, nx_};
  // A refusal is not an error: the grids then go through netCDF's own filters, and takes_parts()
  // tells callers so.
  if (!chunks_.open(temp_, names, chunk, extent)) chunk_var_[0] = chunk_var_[1] = -1;
}

// Compressed at the first call and kept, since an absent level has the same bytes at whichever
// step it occurs.
const cf::ChunkPart& CfOutput::fill_part() {
  if (!fill_part_made_) {
    cf::compress_part(fill_, deflate_level, fill_part_);
    fill_part_made_ = true;
  }
  return fill_part_;
}

// Puts one level into the step being gathered. With 3 levels, the calls for k = 0, 1 and 2 raise
// s.in to 1, 2 and 3, and the third sends the step out. s.in counts calls, not distinct levels, so
// a level must be handed in once per step.
void CfOutput::write(std::size_t t, std::size_t k, Hemisphere hem, std::span<const std::int16_t> grid, RunStatus status,
                     cf::ChunkPart* part) {
  Step& s = steps_[hem == Hemisphere::north ? 0 : 1];
  const std::size_t cells = nx_ * ny_;
  const bool parts = takes_parts();
  if (s.open && s.t != t) put_step(hem, s);  // a step left incomplete (not in run order)
  if (!s.open) {
    s.t = t;
    s.in = 0;
    s.open = true;
    if (parts) {
      s.parts.resize(levels_);
      s.level_in.assign(levels_, false);
    } else {
      s.cells.assign(levels_ * cells, no_run_fill);
    }
    // Levels start as failed, so a step that sync() writes early does not show a run as made
    // before its grid has come.
    s.status.assign(levels_, static_cast<std::int8_t>(RunStatus::failed));
    if (k > 0) {
      // A resumed climatology starts within a step: its first levels are
      // in the file already.
      std::lock_guard lock(cf::netcdf_mutex());
      std::vector<std::int16_t> earlier;
      // When parts are gathered, s.cells is not used, so the levels read back go to a scratch
      // buffer and are compressed from there.
      std::vector<std::int16_t>& into = parts ? earlier : s.cells;
      if (parts) earlier.resize(levels_ * cells);
      const std::size_t start[4] = {t, 0, 0, 0}, count[4] = {1, k, ny_, nx_};
      check(file_.get_vara<std::int16_t>(hem == Hemisphere::north ? var_nh_ : var_sh_, start, count,
                                         std::span<std::int16_t>(into).first(k * cells)),
            "streamers read back");
      const std::size_t status_start[2] = {t, 0}, status_count[2] = {1, k};
      check(file_.get_vara<std::int8_t>(hem == Hemisphere::north ? status_nh_ : status_sh_, status_start, status_count,
                                        std::span<std::int8_t>(s.status).first(k)),
            "status read back");
      // The step's chunk is replaced as a whole, so the levels already in the file need parts too;
      // without them put_step() would lay fill over them.
      for (std::size_t level = 0; parts && level < k; ++level) {
        cf::compress_part(std::span<const std::int16_t>(earlier).subspan(level * cells, cells), deflate_level,
                          s.parts[level]);
        s.level_in[level] = true;
      }
      // Resuming at k = 2 of 3 levels counts levels 0 and 1 as in, and the level now being written
      // completes the step.
      s.in = k;
    }
  }
  if (parts) {
    // The swap hands the caller the step's old buffers for reuse. A part that does not cover
    // exactly one level is passed over, and the grid is compressed here instead.
    if (part != nullptr && part->values == cells)
      std::swap(s.parts[k], *part);
    else
      cf::compress_part(grid.empty() ? std::span<const std::int16_t>(fill_) : grid.first(cells), deflate_level,
                        s.parts[k]);
    s.level_in[k] = true;
  } else {
    // Level k begins k * cells into the step: with 65160 cells a level, level 2 starts at 130320.
    std::copy_n(grid.empty() ? fill_.data() : grid.data(), cells,
                s.cells.begin() + static_cast<std::ptrdiff_t>(k * cells));
  }
  s.status[k] = static_cast<std::int8_t>(status);
  if (++s.in == levels_) put_step(hem, s);
}

// Writes the gathered step whole, streamers first and then the run status. It takes the netCDF
// mutex itself, so callers must not hold it.
void CfOutput::put_step(Hemisphere hem, Step& s) {
  const int v = hem == Hemisphere::north ? var_nh_ : var_sh_;
  const std::size_t start[4] = {s.t, 0, 0, 0}, count[4] = {1, levels_, ny_, nx_};
  if (takes_parts()) {
    // The parts were compressed by the threads that made them; here they
    // are only laid end to end, outside the lock, which HDF5's write of the
    // finished bytes takes for itself.
    std::vector<const cf::ChunkPart*> parts(levels_);
    for (std::size_t level = 0; level < levels_; ++level)
      parts[level] = s.level_in[level] ? &s.parts[level] : &fill_part();
    cf::join_parts(parts, stream_);
  }
  std::lock_guard lock(cf::netcdf_mutex());
  if (takes_parts()) {
    check(chunks_.write(static_cast<std::size_t>(chunk_var_[hem == Hemisphere::north ? 0 : 1]), start, stream_),
          "streamers");
  } else {
    check(file_.put_vara<std::int16_t>(v, start, count, s.cells), "streamers");
  }
  const std::size_t status_start[2] = {s.t, 0}, status_count[2] = {1, levels_};
  check(file_.put_vara<std::int8_t>(hem == Hemisphere::north ? status_nh_ : status_sh_, status_start, status_count,
                                    s.status),
        "status");
  // A step that sync() puts out early stays open with its data, so that its later levels join it
  // and the chunk is written again in full.
  if (s.in == levels_) s.open = false;
}

// Rebuilds the object's state from the header and looks up the variable ids in the file, instead
// of defining anything. Dimensions and variables are checked before any write, so a file of
// another shape is refused untouched.
std::unique_ptr<CfOutput> CfOutput::reopen(std::string path, const CfHeader& h, std::size_t times, std::size_t levels,
                                           ChunkWriting chunks) {
  std::unique_ptr<CfOutput> o(new CfOutput());
  o->path_ = std::move(path);
  o->temp_ = files::part_name(o->path_);
  // Set before the checks, so that a refused resume leaves the partial file where it was.
  o->keep_partial_ = true;
  o->nx_ = static_cast<std::size_t>(h.nx);
  o->ny_ = static_cast<std::size_t>(h.ny);
  o->fill_.assign(o->nx_ * o->ny_, no_run_fill);
  o->levels_ = levels;
  // Declared after o, so on a throw the mutex is released before o's destructor closes the file.
  std::lock_guard lock(cf::netcdf_mutex());
  auto fail = [&](const std::string& what) {
    throw std::runtime_error(o->temp_ + ": cannot be resumed (" + what + "); run without --resume");
  };
  if (cf::File::open(o->temp_, true, o->file_) != 0) fail("not a readable netCDF file");
  const cf::Dataset& nc = o->file_;
  // A missing dimension counts as a mismatch, and len is compared only once it has been read.
  auto dim_is = [&](const char* name, std::size_t want) {
    int id;
    std::size_t len;
    return nc.find_dim(name, id) == 0 && nc.dim_length(id, len) == 0 && len == want;
  };
  if (!dim_is("level", levels) || !dim_is("lat", o->ny_) || !dim_is("lon", o->nx_)) fail("other dimensions");
  // Without a time coordinate define() writes no time values, so the unlimited dimension may be
  // shorter than the full number of steps and its length proves nothing.
  if (h.has_time && !dim_is("time", times)) fail("other time steps");
  for (extraction::Hemisphere hem : h.hems) {
    bool north = hem == Hemisphere::north;
    if (nc.find_var(north ? "streamer_nh" : "streamer_sh", north ? o->var_nh_ : o->var_sh_) != 0)
      fail("other hemispheres");
    if (nc.find_var(north ? "status_nh" : "status_sh", north ? o->status_nh_ : o->status_sh_) != 0)
      fail("no run status");
  }
  if (chunks == ChunkWriting::from_parts) o->open_chunks(h.hems, times);
  return o;
}

void CfOutput::sync() {
  // A step in progress goes out as far as it is; its missing levels hold
  // the fill until the whole step is written.
  for (Hemisphere hem : {Hemisphere::north, Hemisphere::south})
    if (steps_[hem == Hemisphere::north ? 0 : 1].open) put_step(hem, steps_[hem == Hemisphere::north ? 0 : 1]);
  // Taken only after the loop, because put_step() locks the same mutex.
  std::lock_guard lock(cf::netcdf_mutex());
  check(file_.sync(), "sync");
}

// The order matters: open steps go out while the file can still take them, both handles close, and
// only then does the file get its final name. committed_ comes last, so a failure on the way
// leaves the partial file to the destructor's rule.
void CfOutput::commit() {
  for (Hemisphere hem : {Hemisphere::north, Hemisphere::south})
    if (steps_[hem == Hemisphere::north ? 0 : 1].open) put_step(hem, steps_[hem == Hemisphere::north ? 0 : 1]);
  chunks_.close();  // HDF5 closes the file with its last handle
  check(file_.close(), "close");
  files::rename_into_place(temp_, path_);
  committed_ = true;
}

// Steps still being gathered are not written here; what came since the last sync() or full step is
// dropped. An uncommitted file stays only when keep_partial_ is set and no check has failed.
CfOutput::~CfOutput() {
  chunks_.close();
  file_ = cf::File();  // closed before its partial file goes (or stays)
  if (!committed_ && (!keep_partial_ || damaged_)) std::remove(temp_.c_str());
}

}  // namespace tonguescan::climatology
