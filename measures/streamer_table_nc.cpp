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

// Positions of the alternatives in MeasureValue. The assertions stop the build if the variant is
// reordered; any kind other than these two is stored as double.
constexpr std::size_t text_kind = 0, integer_kind = 1;
static_assert(std::is_same_v<std::variant_alternative_t<text_kind, MeasureValue>, std::string>);
static_assert(std::is_same_v<std::variant_alternative_t<integer_kind, MeasureValue>, std::int64_t>);

}  // namespace

StreamerTableShape::StreamerTableShape() {
  for (const MeasureColumn& column : measure_columns())
    text_length.push_back(column.value(RunIdentity{}, StreamerRecord{}).index() == text_kind ? 1 : 0);
}

void StreamerTableShape::add(const MeasuredRun& run) {
  const std::span<const MeasureColumn> columns = measure_columns();
  for (const StreamerRecord& s : run.streamers) {
    ++rows;
    for (std::size_t c = 0; c < columns.size(); ++c) {
      if (text_length[c] == 0) continue;
      text_length[c] = std::max(text_length[c], std::get<std::string>(columns[c].value(run.identity, s)).size());
    }
  }
}

int write_streamer_table(int ncid, std::span<const MeasuredRun> runs, std::span<const double> time_value,
                         const char* time_units, const char* calendar, std::span<const std::string> contents) {
  StreamerTableShape shape;
  for (const MeasuredRun& r : runs) shape.add(r);
  StreamerTableNcWriter writer;
  const int status = writer.define(ncid, shape, time_units, calendar, contents);
  return status != 0 ? status : writer.put(runs, time_value);
}

int StreamerTableNcWriter::define(int ncid, const StreamerTableShape& shape, const char* time_units,
                                  const char* calendar, std::span<const std::string> contents) {
  nc_ = cf::Dataset(ncid);
  const cf::Dataset& nc = nc_;
  constexpr int ok = 0;
  next_ = 0;
  vars_.clear();
  contents_vars_.clear();
  time_var_ = -1;
  // A file in data mode (one being written) goes back to define mode.
  int status = nc.redef();
  if (status != ok && status != cf::in_define_mode) return status;
  status = ok;
  if (shape.rows == 0) {
    // A length of 0 defines an unlimited dimension, of which a file of the
    // classic formats holds one at most: where it already has one, the empty
    // table is left out.
    bool netcdf4 = false;
    int unlimited = -1;
    if ((status = nc.is_netcdf4(netcdf4)) != ok || (status = nc.unlimited_dim(unlimited)) != ok) return status;
    if (!netcdf4 && unlimited >= 0) return nc.enddef();
  }
  int streamer_dim = -1;
  if ((status = nc.def_dim("streamer", shape.rows, streamer_dim)) != ok) return status;
  const int row_dims[1] = {streamer_dim};

  if (time_units != nullptr) {
    if ((status = nc.def_var("streamer_time", cf::Type::float64, row_dims, time_var_)) != ok ||
        (status = nc.put_att_text(time_var_, "long_name", "time of the run of the streamer")) != ok ||
        (status = nc.put_att_text(time_var_, "units", time_units)) != ok ||
        (calendar != nullptr && (status = nc.put_att_text(time_var_, "calendar", calendar)) != ok)) {
      return status;
    }
  }

  const std::span<const MeasureColumn> columns = measure_columns();
  for (std::size_t c = 0; c < columns.size(); ++c) {
    const MeasureColumn& column = columns[c];
    ColumnVar v{c};
    const std::string name = std::string("streamer_") + column.name;
    v.kind = column.value(RunIdentity{}, StreamerRecord{}).index();
    if (v.kind == text_kind) {
      v.strlen = c < shape.text_length.size() ? std::max<std::size_t>(1, shape.text_length[c]) : 1;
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
    vars_.push_back(v);
  }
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
    contents_vars_.push_back(varid);
  }
  // The text columns are the labels of the rows (auxiliary coordinates):
  // said so, CF readers keep them with the numbers, and tools that take only
  // numeric variables (CDO) pass them by without a warning. CDO takes at
  // most five names from one "coordinates" attribute, so the labels are
  // named in groups of four, one group per numeric column in turn.
  constexpr std::size_t labels_per_attribute = 4;
  std::vector<std::string> groups;
  std::size_t in_group = 0;
  for (const ColumnVar& v : vars_) {
    if (v.kind != text_kind) continue;
    if (in_group++ % labels_per_attribute == 0) groups.emplace_back();
    groups.back() += (groups.back().empty() ? "streamer_" : " streamer_") + std::string(columns[v.column].name);
  }
  std::size_t next = 0;
  auto label = [&](int varid) {
    if (groups.empty()) return ok;
    return nc.put_att_text(varid, "coordinates", groups[next++ % groups.size()]);
  };
  if (time_var_ >= 0 && (status = label(time_var_)) != ok) return status;
  for (const ColumnVar& v : vars_) {
    if (v.kind != text_kind && (status = label(v.varid)) != ok) return status;
  }
  for (int varid : contents_vars_)
    if ((status = label(varid)) != ok) return status;
  return nc.enddef();
}

int StreamerTableNcWriter::put(std::span<const MeasuredRun> runs, std::span<const double> time_value) {
  std::vector<Row> rows;
  for (std::size_t r = 0; r < runs.size(); ++r) {
    const double t = r < time_value.size() ? time_value[r] : 0.0;
    for (const StreamerRecord& s : runs[r].streamers) rows.push_back({&runs[r].identity, &s, t});
  }
  constexpr int ok = 0;
  if (rows.empty()) return ok;
  const std::span<const MeasureColumn> columns = measure_columns();
  // Start and count of the rows (one dimension), and of their texts (two).
  const std::size_t start[2] = {next_, 0};
  std::size_t count[2] = {rows.size(), 0};
  const std::span<const std::size_t> row_start(start, 1), row_count(count, 1);
  int status = ok;
  std::vector<double> reals(rows.size());
  for (std::size_t r = 0; r < rows.size(); ++r) reals[r] = rows[r].time;
  if (time_var_ >= 0 && (status = nc_.put_vara<double>(time_var_, row_start, row_count, reals)) != ok) return status;
  for (const ColumnVar& v : vars_) {
    const MeasureColumn& column = columns[v.column];
    if (v.kind == text_kind) {
      std::vector<char> chars(rows.size() * v.strlen, '\0');
      for (std::size_t r = 0; r < rows.size(); ++r) {
        const std::string text = std::get<std::string>(column.value(*rows[r].run, *rows[r].streamer));
        // The shape that defined the column measured every text; a longer
        // one here means the runs are not the ones it saw.
        if (text.size() > v.strlen) return cf::edge_exceeded;
        text.copy(chars.data() + r * v.strlen, v.strlen);
      }
      count[1] = v.strlen;
      status = nc_.put_vara_text(v.varid, start, count, chars);
    } else if (v.kind == integer_kind) {
      // Counts and numbers of one grid fit in 32 bits (at most 720 x 361 cells).
      std::vector<int> ints(rows.size());
      for (std::size_t r = 0; r < rows.size(); ++r)
        ints[r] = static_cast<int>(std::get<std::int64_t>(column.value(*rows[r].run, *rows[r].streamer)));
      status = nc_.put_vara<int>(v.varid, row_start, row_count, ints);
    } else {
      for (std::size_t r = 0; r < rows.size(); ++r)
        reals[r] = std::get<double>(column.value(*rows[r].run, *rows[r].streamer));
      status = nc_.put_vara<double>(v.varid, row_start, row_count, reals);
    }
    if (status != ok) return status;
  }
  const double no_value = std::numeric_limits<double>::quiet_NaN();
  for (std::size_t c = 0; c < contents_vars_.size(); ++c) {
    for (std::size_t r = 0; r < rows.size(); ++r) {
      const std::vector<double>& values = rows[r].streamer->contents;
      reals[r] = c < values.size() ? values[c] : no_value;
    }
    if ((status = nc_.put_vara<double>(contents_vars_[c], row_start, row_count, reals)) != ok) return status;
  }
  next_ += rows.size();
  return ok;
}

}  // namespace tonguescan
