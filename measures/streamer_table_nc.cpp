#include "measures/streamer_table_nc.hpp"

#include <algorithm>
#include <cstring>
#include <limits>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

#include "datafile/cf_file.hpp"
#include "measures/columns.hpp"

namespace tonguescan {

namespace {

struct Row {
  const RunIdentity* run;
  const StreamerRecord* streamer;
  double time;
};

constexpr std::size_t text_kind = 0, integer_kind = 1;
static_assert(std::is_same_v<std::variant_alternative_t<text_kind, MeasureValue>, std::string>);
static_assert(std::is_same_v<std::variant_alternative_t<integer_kind, MeasureValue>, std::int64_t>);

struct ColumnVar {
  const MeasureColumn* column;
  std::size_t kind = 0;  // index of the column's MeasureValue alternative
  int varid = -1;
  std::size_t strlen = 0;  // text columns
};

}  // namespace

int write_streamer_table(int ncid, std::span<const MeasuredRun> runs, std::span<const double> time_value,
                         const char* time_units, const char* calendar, std::span<const std::string> contents) {
  const cf::Dataset nc(ncid);
  constexpr int ok = 0;
  std::vector<Row> rows;
  for (std::size_t r = 0; r < runs.size(); ++r) {
    const double t = r < time_value.size() ? time_value[r] : 0.0;
    for (const StreamerRecord& s : runs[r].streamers) rows.push_back({&runs[r].identity, &s, t});
  }
  // A file in data mode (one being written) goes back to define mode.
  int status = nc.redef();
  if (status != ok && status != cf::in_define_mode_status()) return status;
  status = ok;
  if (rows.empty()) {
    // A length of 0 defines an unlimited dimension, of which a file of the
    // classic formats holds one at most: where it already has one, the empty
    // table is left out.
    bool netcdf4 = false;
    int unlimited = -1;
    if ((status = nc.is_netcdf4(netcdf4)) != ok || (status = nc.unlimited_dim(unlimited)) != ok) return status;
    if (!netcdf4 && unlimited >= 0) return nc.enddef();
  }
  int streamer_dim = -1;
  if ((status = nc.def_dim("streamer", rows.size(), streamer_dim)) != ok) return status;
  const int row_dims[1] = {streamer_dim};

  int time_var = -1;
  if (time_units != nullptr) {
    if ((status = nc.def_var("streamer_time", cf::Type::float64, row_dims, time_var)) != ok ||
        (status = nc.put_att_text(time_var, "long_name", "time of the run of the streamer")) != ok ||
        (status = nc.put_att_text(time_var, "units", time_units)) != ok ||
        (calendar != nullptr && (status = nc.put_att_text(time_var, "calendar", calendar)) != ok)) {
      return status;
    }
  }

  std::vector<ColumnVar> vars;
  for (const MeasureColumn& column : measure_columns()) {
    ColumnVar v{&column};
    const std::string name = std::string("streamer_") + column.name;
    v.kind = column.value(RunIdentity{}, StreamerRecord{}).index();
    if (v.kind == text_kind) {
      v.strlen = 1;
      for (const Row& r : rows)
        v.strlen = std::max(v.strlen, std::get<std::string>(column.value(*r.run, *r.streamer)).size());
      int dims[2] = {streamer_dim, -1};
      if ((status = nc.def_dim(name + "_strlen", v.strlen, dims[1])) != ok) return status;
      status = nc.def_var(name, cf::Type::text, dims, v.varid);
    } else {
      status = nc.def_var(name, v.kind == integer_kind ? cf::Type::int32 : cf::Type::float64, row_dims, v.varid);
    }
    if (status != ok) return status;
    if ((status = nc.put_att_text(v.varid, "long_name", column.description)) != ok) return status;
    if (column.units[0] != '\0' && (status = nc.put_att_text(v.varid, "units", column.units)) != ok) {
      return status;
    }
    // Text as UTF-8, so that readers give strings, not bytes.
    if (v.kind == text_kind && (status = nc.put_att_text(v.varid, "_Encoding", "utf-8")) != ok) {
      return status;
    }
    vars.push_back(v);
  }
  std::vector<int> contents_vars;
  const double no_value = std::numeric_limits<double>::quiet_NaN();
  for (const std::string& column : contents) {
    int varid = -1;
    const std::string name = "streamer_" + column;
    if ((status = nc.def_var(name, cf::Type::float64, row_dims, varid)) != ok ||
        (status = nc.def_fill<double>(varid, no_value)) != ok ||
        (status = nc.put_att_text(varid, "long_name",
                                  column + " over the cells of the field's grid that the streamer marks")) != ok) {
      return status;
    }
    contents_vars.push_back(varid);
  }
  // The text columns are the labels of the rows (auxiliary coordinates):
  // said so, CF readers keep them with the numbers, and tools that take only
  // numeric variables (CDO) pass them by without a warning. CDO takes at
  // most five names from one "coordinates" attribute, so the labels are
  // named in groups of four, one group per numeric column in turn.
  constexpr std::size_t labels_per_attribute = 4;
  std::vector<std::string> groups;
  std::size_t in_group = 0;
  for (const ColumnVar& v : vars) {
    if (v.kind != text_kind) continue;
    if (in_group++ % labels_per_attribute == 0) groups.emplace_back();
    groups.back() += (groups.back().empty() ? "streamer_" : " streamer_") + std::string(v.column->name);
  }
  std::size_t next = 0;
  auto label = [&](int varid) {
    if (groups.empty()) return ok;
    return nc.put_att_text(varid, "coordinates", groups[next++ % groups.size()]);
  };
  if (time_var >= 0 && (status = label(time_var)) != ok) return status;
  for (const ColumnVar& v : vars) {
    if (v.kind != text_kind && (status = label(v.varid)) != ok) return status;
  }
  for (int varid : contents_vars)
    if ((status = label(varid)) != ok) return status;
  if ((status = nc.enddef()) != ok) return status;
  if (rows.empty()) return ok;

  std::vector<double> reals(rows.size());
  for (std::size_t r = 0; r < rows.size(); ++r) reals[r] = rows[r].time;
  if (time_var >= 0 && (status = nc.put_var<double>(time_var, reals)) != ok) return status;
  for (const ColumnVar& v : vars) {
    if (v.kind == text_kind) {
      std::vector<char> chars(rows.size() * v.strlen, '\0');
      for (std::size_t r = 0; r < rows.size(); ++r) {
        const std::string text = std::get<std::string>(v.column->value(*rows[r].run, *rows[r].streamer));
        std::memcpy(chars.data() + r * v.strlen, text.data(), text.size());
      }
      status = nc.put_var_text(v.varid, chars);
    } else if (v.kind == integer_kind) {
      // Counts and numbers of one grid fit in 32 bits (at most 720 x 361 cells).
      std::vector<int> ints(rows.size());
      for (std::size_t r = 0; r < rows.size(); ++r)
        ints[r] = static_cast<int>(std::get<std::int64_t>(v.column->value(*rows[r].run, *rows[r].streamer)));
      status = nc.put_var<int>(v.varid, ints);
    } else {
      for (std::size_t r = 0; r < rows.size(); ++r)
        reals[r] = std::get<double>(v.column->value(*rows[r].run, *rows[r].streamer));
      status = nc.put_var<double>(v.varid, reals);
    }
    if (status != ok) return status;
  }
  for (std::size_t c = 0; c < contents_vars.size(); ++c) {
    for (std::size_t r = 0; r < rows.size(); ++r) {
      const std::vector<double>& values = rows[r].streamer->contents;
      reals[r] = c < values.size() ? values[c] : no_value;
    }
    if ((status = nc.put_var<double>(contents_vars[c], reals)) != ok) return status;
  }
  return ok;
}

}  // namespace tonguescan
