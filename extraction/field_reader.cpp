#include "extraction/field_reader.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <limits>
#include <mutex>
#include <string_view>

#include "datafile/chunks/direct_chunks.hpp"
#include "driver/run_storage.hpp"
#include "extraction/field_error.hpp"
#include "extraction/field_rules.hpp"

namespace tonguescan::extraction {
namespace {

// Relative tolerance on the steps of a regular axis: coordinates stored as
// floats carry errors of a few 1e-5 degrees at 360, which is 1e-4 of a 0.1
// degree step, well below this.
constexpr double regular_step_tolerance = 1e-3;

// Bounds on what a file's header may ask to be allocated, checked before
// the allocation (a classic header whose claims exceed the file is refused
// before the file is opened; these bound what a netCDF-4 file, compressed,
// may declare):
// 1. An axis of more than 2^24 values is refused: hourly steps over 1900
//    years (16.6 million) or a 0.0001-degree longitude axis (3.6 million)
//    pass.
// 2. A horizontal field of more than max_field_cells (field_reader.hpp).
constexpr std::size_t max_axis_length = std::size_t{1} << 24;

// Levels are 32-bit integer codes in the records (rounded as floats):
// 2e9 keeps them clear of the integer's limit, 2^31.
constexpr double max_level_value = 2e9;

std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::optional<std::string> text_attribute(const cf::Dataset& nc, int varid, const char* name) {
  cf::AttInfo att;
  if (nc.att_info(varid, name, att) != 0) return std::nullopt;
  if (att.type == cf::Type::text) {
    std::string s;
    if (att.length > 0 && nc.get_att_text(varid, name, s) != 0) return std::nullopt;
    while (!s.empty() && s.back() == '\0') s.pop_back();
    return s;
  }
  if (att.type == cf::Type::string && att.length == 1) {
    std::vector<std::string> values;
    if (nc.get_att_strings(varid, name, values) != 0 || values.size() != 1) return std::nullopt;
    return values[0];
  }
  return std::nullopt;
}

bool is_text(cf::Type type) { return type == cf::Type::text || type == cf::Type::string; }

std::optional<std::vector<double>> number_attribute(const cf::Dataset& nc, int varid, const char* name) {
  cf::AttInfo att;
  if (nc.att_info(varid, name, att) != 0) return std::nullopt;
  if (is_text(att.type) || att.length == 0) return std::nullopt;
  std::vector<double> v(att.length);
  if (nc.get_att<double>(varid, name, v) != 0) return std::nullopt;
  return v;
}

std::string number_text(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.10g", v);
  return buf;
}

bool is_one_of(const std::optional<std::string>& s, std::initializer_list<const char*> names) {
  if (!s) return false;
  std::string l = lower(*s);
  return std::any_of(names.begin(), names.end(), [&](const char* n) { return l == n; });
}

template <std::size_t N>
bool is_one_of(const std::optional<std::string>& s, const std::array<std::string_view, N>& names) {
  if (!s) return false;
  std::string l = lower(*s);
  return std::any_of(names.begin(), names.end(), [&](std::string_view n) { return l == n; });
}

enum class Role { none, lon, lat, time, vertical };

// Why a second axis cannot be a vertical one: said for what its name
// suggests it is (a longitude without units is no second vertical axis).
std::string unmarked_axis(const std::string& name, const std::string& vertical) {
  const std::string l = lower(name);
  const char* what = l.starts_with("lon")    ? "longitude"
                     : l.starts_with("lat")  ? "latitude"
                     : l.starts_with("time") ? "time"
                                             : nullptr;
  if (what != nullptr) {
    const std::string w = what;
    const std::string marks = w == "longitude"  ? "units degrees_east, axis X or standard_name longitude"
                              : w == "latitude" ? "units degrees_north, axis Y or standard_name latitude"
                                                : "units \"<unit> since <date>\", axis T or standard_name time";
    return "coordinate " + name + " looks like the " + w + " but has none of " + marks;
  }
  return "coordinate " + name + " is marked as none of longitude, latitude or time (units, axis or standard_name), " +
         "and " + vertical + " is the vertical coordinate already";
}

// The fill that marks missing values without a _FillValue: netCDF's
// default of the type, but none for unsigned bytes (whose 255 is a value
// in the files of most writers) and the 64-bit integers.
double missing_fill(cf::Type type) {
  switch (type) {
    case cf::Type::int8:
    case cf::Type::int16:
    case cf::Type::int32:
    case cf::Type::float32:
    case cf::Type::float64:
    case cf::Type::uint16:
    case cf::Type::uint32: return cf::default_fill(type);
    default: return std::numeric_limits<double>::quiet_NaN();
  }
}

// True when the steps of `v` (at least two values) are all equal to their
// mean within the tolerance and non-zero.
bool regular(const std::vector<double>& v) {
  if (v.size() < 2) return false;
  double step = (v.back() - v.front()) / static_cast<double>(v.size() - 1);
  if (step == 0.0 || !std::isfinite(step)) return false;
  for (std::size_t k = 0; k + 1 < v.size(); ++k)
    if (std::fabs((v[k + 1] - v[k]) - step) > regular_step_tolerance * std::fabs(step)) return false;
  return true;
}

}  // namespace

FieldReader::FieldReader(std::string path, std::string variable)
    : path_(std::move(path)), variable_(std::move(variable)) {
  std::lock_guard lock(cf::netcdf_mutex());
  auto fail = [&](const std::string& what) {
    file_ = cf::File();
    throw FieldError(path_, variable_, what);
  };
  // A classic header that claims more than the file holds, or cannot be
  // followed to its end, is refused before the dependency opens the file:
  // it would size allocations from the header's counts.
  if (const int claims = cf::classic_header_status(path_); claims != 0)
    fail("cannot be read as netCDF (" + cf::error_text(claims) + ")");
  if (const int status = cf::File::open(path_, false, file_); status != 0)
    fail("cannot be read as netCDF (" + cf::error_text(status) + ")");
  const cf::Dataset& nc = file_;
  if (nc.find_var(variable_, varid_) != 0) fail("not in the file");
  history_ = text_attribute(nc, cf::global, "history").value_or("");
  while (!history_.empty() && (history_.back() == '\n' || history_.back() == ' ')) history_.pop_back();
  // A classic header may list more dimensions than any writer allows.
  if (nc.var_ndims(varid_, ndims_) != 0) fail("cannot be inquired");
  if (ndims_ < 0 || ndims_ > cf::max_var_dims)
    fail("has more dimensions than the " + std::to_string(cf::max_var_dims) + " a variable may have");
  cf::VarInfo info;
  if (nc.var_info(varid_, info) != 0) fail("cannot be inquired");
  const cf::Type vtype = info.type;
  const std::vector<int>& dimids = info.dims;
  ndims_ = static_cast<int>(dimids.size());
  if (is_text(vtype) || static_cast<int>(vtype) > static_cast<int>(cf::Type::string)) fail("is not numeric");
  float_values_ = vtype == cf::Type::float32;

  std::vector<double> lon_values, lat_values;
  for (int d = 0; d < ndims_; ++d) {
    std::string dname;
    std::size_t len = 0;
    nc.dim_info(dimids[static_cast<std::size_t>(d)], dname, len);
    int cvar;
    Role role = Role::none;
    std::optional<std::string> units, axis, standard_name;
    bool has_coordinate = false;
    if (nc.find_var(dname, cvar) == 0) {
      // Only a variable along the dimension itself is its coordinate: one of
      // the same name along another dimension holds that one's length of
      // values, which the dependency would write past the buffer sized here.
      cf::VarInfo coordinate;
      if (nc.var_info(cvar, coordinate) == 0 && coordinate.dims.size() == 1 &&
          coordinate.dims[0] == dimids[static_cast<std::size_t>(d)]) {
        has_coordinate = true;
        units = text_attribute(nc, cvar, "units");
        axis = text_attribute(nc, cvar, "axis");
        standard_name = text_attribute(nc, cvar, "standard_name");
        if (is_one_of(units, longitude_units) || is_one_of(axis, {"x"}) || is_one_of(standard_name, {"longitude"}))
          role = Role::lon;
        else if (is_one_of(units, latitude_units) || is_one_of(axis, {"y"}) || is_one_of(standard_name, {"latitude"}))
          role = Role::lat;
        else if (is_one_of(axis, {"t"}) || is_one_of(standard_name, {"time"}) ||
                 (units && lower(*units).find(" since ") != std::string::npos))
          role = Role::time;
        else if (lower(dname).starts_with("time"))
          // A time axis without its units would be taken for the levels,
          // and the real vertical axis refused or dropped.
          fail(unmarked_axis(dname, ""));
        else
          role = Role::vertical;
      }
    }
    if (!has_coordinate) {
      if (len == 1) continue;
      fail("dimension " + dname + " has no coordinate variable");
    }
    if (len > max_axis_length)
      fail("dimension " + dname + " of " + std::to_string(len) + " values is longer than the " +
           std::to_string(max_axis_length) + " an axis may have");
    std::vector<double> values(len);
    if (len > 0 && nc.get_var<double>(cvar, values) != 0) fail("coordinate " + dname + " cannot be read");
    auto take = [&](int& slot, const char* what) {
      if (slot >= 0) fail(std::string("more than one ") + what + " dimension");
      slot = d;
    };
    switch (role) {
      case Role::lon:
        take(lon_dim_, "longitude");
        lon_values = std::move(values);
        break;
      case Role::lat:
        take(lat_dim_, "latitude");
        lat_values = std::move(values);
        break;
      case Role::time: {
        take(time_dim_, "time");
        auto cal_text = text_attribute(nc, cvar, "calendar");
        std::optional<Calendar> cal = cal_text ? parse_calendar(*cal_text) : Calendar::standard;
        if (!cal) fail("calendar \"" + *cal_text + "\" of " + dname + " is not known");
        if (!units) fail("time coordinate " + dname + " has no units");
        auto tu = parse_time_units(*units, *cal);
        if (!tu) fail("time units \"" + *units + "\" of " + dname + " are not understood");
        if (tu->months_per_unit > 0) {
          // Calendar months are dates only as whole numbers: said here once,
          // not at the first selected step that happens to hold a fraction.
          for (double v : values)
            if (const std::string why = time_value_problem(*tu, v); !why.empty())
              fail("time value " + number_text(v) + " of " + dname + " " + why);
        }
        time_ = TimeAxis{dname, *tu, std::move(values)};
        break;
      }
      case Role::vertical:
        if (level_dim_ >= 0 && len == 1) break;  // a second, single-valued axis is just a position
        if (level_dim_ >= 0) fail(unmarked_axis(dname, vertical_->name));
        take(level_dim_, "vertical");
        // A level is a 32-bit integer code in the records: a value without
        // one (NaN, 1e30) would become level 0 and merge with another.
        for (double v : values)
          if (!(std::fabs(v) < max_level_value))
            fail("vertical coordinate " + dname + " holds " + number_text(v) +
                 ", which is no level (a finite number below 2e9 in size)");
        vertical_ = VerticalAxis{dname,
                                 units.value_or(""),
                                 standard_name.value_or(""),
                                 text_attribute(nc, cvar, "long_name").value_or(""),
                                 text_attribute(nc, cvar, "positive").value_or(""),
                                 std::move(values)};
        break;
      case Role::none: break;
    }
  }
  if (lon_dim_ < 0) fail("no longitude coordinate");
  if (lat_dim_ < 0) fail("no latitude coordinate");
  {
    // A field is read once for all the runs that use it, so a chunk cache
    // only adds a copy of every field. Where no chunk reaches beyond one
    // field (length 1 along every axis but longitude and latitude), no later
    // read of another field uses it: without it the library reads straight
    // into the caller's buffer, and the lock is held for one copy instead of
    // two. Chunks that span time steps or levels keep their cache, which
    // spares them being read and unpacked once per field.
    bool chunked = false;
    std::vector<std::size_t> chunk;
    if (nc.var_chunking(varid_, chunked, chunk) == 0 && chunked && chunk.size() == static_cast<std::size_t>(ndims_)) {
      bool within_one_field = true;
      for (int d = 0; d < ndims_; ++d)
        if (d != lon_dim_ && d != lat_dim_ && chunk[static_cast<std::size_t>(d)] != 1) within_one_field = false;
      if (within_one_field) nc.drop_chunk_cache(varid_);
      // Such a file's fields are read past netCDF's lock where its form
      // allows (datafile/chunks/direct_chunks.hpp), the field's two axes
      // last, as files of one field per chunk have them.
      const int last = ndims_ - 1;
      if (within_one_field &&
          ((lon_dim_ == last && lat_dim_ == last - 1) || (lat_dim_ == last && lon_dim_ == last - 1))) {
        std::vector<std::size_t> lengths;
        for (int d = 0; d < ndims_; ++d) {
          std::string dname;
          std::size_t len = 0;
          nc.dim_info(dimids[static_cast<std::size_t>(d)], dname, len);
          lengths.push_back(len);
        }
        auto chunks = std::make_unique<cf::FieldChunks>();
        if (chunks->open(path_, variable_, lengths, float_values_)) chunks_ = std::move(chunks);
      }
    }
  }
  if (lon_values.size() * lat_values.size() > max_field_cells)
    fail("a grid of " + std::to_string(lon_values.size()) + " x " + std::to_string(lat_values.size()) +
         " cells is larger than the " + std::to_string(max_field_cells) + " a field may have");
  if (lon_values.size() < 2 || lat_values.size() < 2) fail("the grid needs at least two longitudes and two latitudes");
  for (double v : lon_values)
    if (!std::isfinite(v)) fail("longitude coordinate holds a non-finite value");
  for (double v : lat_values)
    if (!std::isfinite(v) || v < -90.0 || v > 90.0) fail("latitude coordinate holds a value outside -90..90");
  if (!regular(lon_values)) fail("longitudes are not a regular grid");
  if (!regular(lat_values)) fail("latitudes are not a regular grid");

  file_nx_ = lon_values.size();
  file_lon_ = lon_values;
  file_lat_ = lat_values;
  lon_descending_ = lon_values.back() < lon_values.front();
  if (lon_descending_) std::reverse(lon_values.begin(), lon_values.end());
  lat_descending_ = lat_values.back() < lat_values.front();
  if (lat_descending_) std::reverse(lat_values.begin(), lat_values.end());
  double step = (lon_values.back() - lon_values.front()) / static_cast<double>(lon_values.size() - 1);
  double span = step * static_cast<double>(lon_values.size());
  if (step * static_cast<double>(lon_values.size() - 1) > 360.0 + regular_step_tolerance * step)
    fail("longitudes span more than 360 degrees");
  if (std::fabs(lon_values.back() - lon_values.front() - 360.0) <= regular_step_tolerance * step) {
    // The first column repeated at lon0 + 360: one column of the circle.
    lon_values.pop_back();
    grid_.periodic = true;
  } else {
    grid_.periodic = std::fabs(span - 360.0) <= regular_step_tolerance * step;
  }
  grid_.lon = std::move(lon_values);
  grid_.lat = std::move(lat_values);

  // Attributes that change what the stored numbers mean must be numbers:
  // a text scale_factor ignored would misread every value.
  for (const char* name :
       {"scale_factor", "add_offset", "_FillValue", "missing_value", "valid_range", "valid_min", "valid_max"}) {
    cf::AttInfo att;
    if (nc.att_info(varid_, name, att) == 0 && (is_text(att.type) || att.length == 0))
      fail(std::string("attribute ") + name + " is not a number");
  }
  if (auto s = number_attribute(nc, varid_, "scale_factor")) scale_ = (*s)[0];
  if (auto o = number_attribute(nc, varid_, "add_offset")) offset_ = (*o)[0];
  if (!std::isfinite(scale_) || !std::isfinite(offset_)) fail("scale_factor or add_offset is not finite");
  // _Unsigned "true" (CF, NUG): the integers are stored signed and mean
  // unsigned ones, -1 of a byte being 255.
  if (is_one_of(text_attribute(nc, varid_, "_Unsigned"), {"true"})) {
    switch (vtype) {
      case cf::Type::int8: unsigned_span_ = 256.0; break;
      case cf::Type::int16: unsigned_span_ = 65536.0; break;
      case cf::Type::int32: unsigned_span_ = 4294967296.0; break;
      case cf::Type::int64: unsigned_span_ = 18446744073709551616.0; break;
      default: fail("_Unsigned is set on a variable that is not of a signed integer type");
    }
  }
  // The fill and missing values are compared as stored (before _Unsigned
  // applies); the valid range afterwards, in the unsigned numbers.
  auto fill = number_attribute(nc, varid_, "_FillValue");
  if (fill) {
    missing_raw_.push_back((*fill)[0]);
  } else if (unsigned_span_ > 0.0) {
    const cf::Type as_unsigned = vtype == cf::Type::int8    ? cf::Type::uint8
                                 : vtype == cf::Type::int16 ? cf::Type::uint16
                                 : vtype == cf::Type::int32 ? cf::Type::uint32
                                                            : cf::Type::uint64;
    const double f = as_unsigned == cf::Type::uint8 ? cf::default_fill(cf::Type::uint8) : missing_fill(as_unsigned);
    if (!std::isnan(f)) missing_raw_.push_back(f - unsigned_span_);
  } else if (!std::isnan(missing_fill(vtype))) {
    missing_raw_.push_back(missing_fill(vtype));
  }
  if (auto mv = number_attribute(nc, varid_, "missing_value"))
    for (double v : *mv) missing_raw_.push_back(v);
  // In the stored units, unless a packed variable gives them in another
  // (the unpacked) type.
  for (const char* name : {"valid_range", "valid_min", "valid_max"}) {
    cf::AttInfo att;
    if (nc.att_info(varid_, name, att) == 0 && att.type != vtype && (scale_ != 1.0 || offset_ != 0.0))
      valid_unpacked_ = true;
  }
  if (auto r = number_attribute(nc, varid_, "valid_range")) {
    if (r->size() != 2) fail("valid_range does not hold two values");
    valid_min_ = (*r)[0];
    valid_max_ = (*r)[1];
  } else {
    if (auto v = number_attribute(nc, varid_, "valid_min")) valid_min_ = (*v)[0];
    if (auto v = number_attribute(nc, varid_, "valid_max")) valid_max_ = (*v)[0];
  }
  if (unsigned_span_ > 0.0 && !valid_unpacked_) {
    // Given in the stored type, they too mean unsigned numbers.
    if (valid_min_ < 0.0) valid_min_ += unsigned_span_;
    if (valid_max_ < 0.0) valid_max_ += unsigned_span_;
  }
}

FieldReader::~FieldReader() = default;

std::optional<DateTime> FieldReader::date(std::size_t t) const {
  if (!time_) return std::nullopt;
  const double v = time_->values.at(t);
  auto d = decode_time(time_->units, v);
  if (!d)
    throw FieldError(path_, variable_,
                     "time value " + number_text(v) + " of " + time_->name + " " + time_value_problem(time_->units, v));
  return d;
}

void FieldReader::read(std::size_t t, std::size_t k, HorizontalField& out, Scratch* scratch) const {
  const std::size_t nx = grid_.nx(), ny = grid_.ny();
  std::vector<std::size_t> start(static_cast<std::size_t>(ndims_), 0), count(static_cast<std::size_t>(ndims_), 1);
  if (time_dim_ >= 0) start[static_cast<std::size_t>(time_dim_)] = t;
  if (level_dim_ >= 0) start[static_cast<std::size_t>(level_dim_)] = k;
  count[static_cast<std::size_t>(lon_dim_)] = file_nx_;
  count[static_cast<std::size_t>(lat_dim_)] = ny;
  Scratch own;
  Scratch& raw = scratch != nullptr ? *scratch : own;
  // A float variable is read as float: the library then copies the stored
  // values as they are, with no conversion buffer of its own, and the
  // widening to double (exact) happens below, outside the lock.
  if (float_values_)
    size_for_reuse(raw.floats, file_nx_ * ny);
  else
    size_for_reuse(raw.doubles, file_nx_ * ny);
  // The chunk read past the lock where the file allows; else one call,
  // which holds the lock for the read alone.
  const bool past_the_lock =
      chunks_ && (float_values_ ? chunks_->read(start, raw.floats) : chunks_->read(start, raw.doubles));
  const int status = past_the_lock   ? 0
                     : float_values_ ? file_.get_vara<float>(varid_, start, count, raw.floats)
                                     : file_.get_vara<double>(varid_, start, count, raw.doubles);
  if (status != 0) throw FieldError(path_, variable_, "cannot be read (" + cf::error_text(status) + ")");
  out.grid = &grid_;
  size_for_reuse(out.values, nx * ny);
  const bool lon_fastest = lon_dim_ > lat_dim_;
  // The file's values of either type, widened exactly to double.
  const auto unpack = [&](const auto* stored) {
    for (std::size_t j = 0; j < ny; ++j) {
      std::size_t fj = lat_descending_ ? ny - 1 - j : j;
      for (std::size_t i = 0; i < nx; ++i) {
        std::size_t fi = lon_descending_ ? file_nx_ - 1 - i : i;
        double r = static_cast<double>(lon_fastest ? stored[fj * file_nx_ + fi] : stored[fi * ny + fj]);
        bool missing = std::isnan(r) || std::find(missing_raw_.begin(), missing_raw_.end(), r) != missing_raw_.end();
        if (unsigned_span_ > 0.0 && r < 0.0) r += unsigned_span_;
        const double value = unpacked(r, scale_, offset_);
        const double checked = valid_unpacked_ ? value : r;
        missing = missing || checked < valid_min_ || checked > valid_max_;
        out.values[j * nx + i] = missing ? std::numeric_limits<double>::quiet_NaN() : value;
      }
    }
  };
  if (float_values_)
    unpack(raw.floats.data());
  else
    unpack(raw.doubles.data());
}

}  // namespace tonguescan::extraction
