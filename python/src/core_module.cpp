// The compiled core of the Python package: detection on caller-given points
// (with the streamer measures), and the polar contours and climatology runs
// of fields. The Python layer (python/tonguescan) turns its results into
// xarray and pandas objects; this file only checks inputs, runs the
// libraries with the GIL released, and hands back numpy arrays.

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <cmath>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "climatology/cf_schema.hpp"
#include "climatology/climatology.hpp"
#include "events/events.hpp"
#include "events/frequency.hpp"
#include "extraction/field_error.hpp"
#include "extraction/field_reader.hpp"
#include "extraction/field_rules.hpp"
#include "extraction/history.hpp"
#include "measures/columns.hpp"
#include "python/src/detection.hpp"
#include "python/src/field_contour.hpp"

namespace py = pybind11;

namespace {

// Whether `a` holds T in native byte order. Compared by kind, size and byte
// order, not by identity: an array that travelled through pickle (a Dask
// task's argument) carries an equal dtype object of its own.
template <typename T>
bool holds(const py::array& a) {
  // pybind11 asks numpy whether the two dtypes are equivalent. With the default flags of array_t
  // the memory layout is not part of the question, so a strided or reversed array passes here and
  // has to be made contiguous by the caller.
  return py::isinstance<py::array_t<T>>(a);
}

using FloatArray = py::array_t<float, py::array::c_style>;

// Accepts only a 1-D float32 array; a copy or a cast here would round or
// reorder points silently, so the Python layer converts what can be converted
// exactly before it calls us.
FloatArray points_argument(const py::handle& value, const char* name) {
  // This test has to come first: reinterpret_borrow below takes the handle as an array without
  // checking it, and dtype() or ndim() on some other object would read memory that is no array.
  if (!py::isinstance<py::array>(value)) {
    throw py::value_error(std::string(name) + ": expected a numpy array of float32");
  }
  auto a = py::reinterpret_borrow<py::array>(value);
  if (!holds<float>(a)) {
    throw py::value_error(std::string(name) + ": expected dtype float32, got " + std::string(py::str(a.dtype())));
  }
  if (a.ndim() != 1) {
    throw py::value_error(std::string(name) + ": expected a 1-D array, got " + std::to_string(a.ndim()) +
                          " dimensions");
  }
  // A strided view (every second point, a reversed slice) is made contiguous
  // here: the values are copied as they are.
  return FloatArray::ensure(a);
}

// The match is exact and case-sensitive: "In" or an empty text is refused with the text quoted
// back, so a misspelt sense cannot fall back on a default.
tonguescan::Sense sense_argument(const std::string& sense) {
  if (sense == "in") return tonguescan::Sense::in;
  if (sense == "out") return tonguescan::Sense::out;
  throw py::value_error("sense: expected \"in\" or \"out\", got \"" + sense + "\"");
}

tonguescan::PointTest point_test_argument(const std::string& text) {
  tonguescan::PointTest t;
  // The parser reports an unknown text by returning false and writes its result through t, so t is
  // handed on after the check has passed.
  if (!tonguescan::parse_point_test(text.c_str(), t)) {
    throw py::value_error("point_test: expected \"legacy\" or \"exact\", got \"" + text + "\"");
  }
  return t;
}

// A vector handed to numpy as it is: the array owns the vector's buffer
// (through a capsule), nothing is copied.
template <typename T>
py::array_t<T> moved_array(std::vector<T>&& values) {
  // The vector itself moves to the heap because its buffer has to outlive this call. The capsule
  // is the array's base object: numpy keeps a reference to it and the deleter runs when the last
  // array or view on the buffer is gone. Without a base, pybind11 would copy the data instead.
  auto* owner = new std::vector<T>(std::move(values));
  py::capsule free_when_done(owner, [](void* p) { delete static_cast<std::vector<T>*>(p); });
  return py::array_t<T>(static_cast<py::ssize_t>(owner->size()), owner->data(), free_when_done);
}

// The streamer table's measure columns (those after the run's identity,
// which a detection on given points has not got), one entry per streamer:
// numbers as numpy arrays, texts as lists.
py::dict metrics_columns(const std::vector<tonguescan::StreamerRecord>& streamers) {
  // The value function of a column takes an identity and a streamer, so an empty identity stands
  // in for the one that is lacking. The columns that would read it come before "number" and are
  // skipped below.
  const tonguescan::RunIdentity no_run_identity;
  py::dict columns;
  bool measures = false;
  for (const auto& column : tonguescan::measure_columns()) {
    // The flag turns on at the column "number" and stays on, so the choice depends on the order of
    // measure_columns(): a column placed before "number" is left out, one placed after it appears
    // in the dict.
    if (std::string(column.name) == "number") measures = true;
    if (!measures) continue;
    std::vector<tonguescan::MeasureValue> values;
    for (const auto& s : streamers) values.push_back(column.value(no_run_identity, s));
    // The first row decides the type of the whole column. With no rows, a default-made record is
    // asked instead, so an empty table still gives a float64, int64 or list column of length 0.
    // Every row must hold the same alternative as the first, since std::get throws on any other.
    if (std::holds_alternative<double>(values.empty() ? column.value(no_run_identity, {}) : values[0])) {
      std::vector<double> v;
      for (const auto& x : values) v.push_back(std::get<double>(x));
      columns[column.name] = moved_array(std::move(v));
    } else if (std::holds_alternative<std::int64_t>(values.empty() ? column.value(no_run_identity, {}) : values[0])) {
      std::vector<std::int64_t> v;
      for (const auto& x : values) v.push_back(std::get<std::int64_t>(x));
      columns[column.name] = moved_array(std::move(v));
    } else {
      py::list v;
      for (const auto& x : values) v.append(std::get<std::string>(x));
      columns[column.name] = v;
    }
  }
  return columns;
}

// Name, units and description of every column of the streamer table, the
// run's identity included, as the CF file describes them.
py::list streamer_table_schema() {
  py::list out;
  for (const auto& column : tonguescan::measure_columns())
    out.append(py::make_tuple(column.name, column.units, column.description));
  return out;
}

// Name, units and description of each measure column, for the DataFrame's attrs.
py::list metrics_schema() {
  // The cut at "number" is the same as in metrics_columns, so the names listed here are the keys
  // of the dict made there, in the same order. Change both together.
  py::list out;
  bool measures = false;
  for (const auto& column : tonguescan::measure_columns()) {
    if (std::string(column.name) == "number") measures = true;
    if (measures) out.append(py::make_tuple(column.name, column.units, column.description));
  }
  return out;
}

// Works in three stages: the arguments are checked and the output arrays allocated with the GIL
// held, detect_points fills them without it, and the result dict is built once it is held again.
// Each refused input becomes a ValueError before detection starts.
py::dict detect(const py::handle& lon_value, const py::handle& lat_value, const std::string& sense_text, bool reference,
                const std::string& point_test_text) {
  const auto point_test = point_test_argument(point_test_text);
  const auto sense = sense_argument(sense_text);
  FloatArray lon = points_argument(lon_value, "lon");
  FloatArray lat = points_argument(lat_value, "lat");
  const py::ssize_t n = lon.shape(0);
  if (lat.shape(0) != n) {
    throw py::value_error("lon and lat: different lengths (" + std::to_string(n) + " and " +
                          std::to_string(lat.shape(0)) + ")");
  }
  // The count is bounded here, before the call below narrows n to int.
  if (n > tonguescan::python::max_input_points) {
    throw py::value_error("lon, lat: " + std::to_string(n) + " points, more than the " +
                          std::to_string(tonguescan::python::max_input_points) + " the library holds");
  }
  const float* lon_p = lon.data();
  const float* lat_p = lat.data();
  // The scan stops at the first bad index and looks at lon before lat. If lon[5] is NaN and lat[3]
  // is infinite, the message names lat at index 3; if both are bad at index 3, it names lon.
  for (py::ssize_t k = 0; k < n; ++k) {
    if (!std::isfinite(lon_p[k])) {
      throw py::value_error("lon: value " + std::to_string(lon_p[k]) + " at index " + std::to_string(k) +
                            " is not a finite number");
    }
    if (!std::isfinite(lat_p[k])) {
      throw py::value_error("lat: value " + std::to_string(lat_p[k]) + " at index " + std::to_string(k) +
                            " is not a finite number");
    }
  }
  const auto shape = tonguescan::python::grid_shape(sense);
  py::array_t<std::int32_t> labels(n);
  // Rows come first: the array has ny rows of nx values each, so grid[j, i] in Python is element j
  // * nx + i of the buffer that detect_points receives.
  py::array_t<float> grid({shape.ny, shape.nx});
  tonguescan::python::DetectionOutput out;
  // Detection writes straight into the numpy buffers. The raw pointers are taken while the GIL is
  // held, and the local arrays labels and grid keep the memory alive until the result dict has its
  // own references.
  out.labels = labels.mutable_data();
  out.grid = grid.mutable_data();
  {
    // Nothing inside this scope may touch a Python object. The inputs are plain pointers into lon
    // and lat, which stay referenced by the locals above, and the scope closes before the dict is
    // built.
    py::gil_scoped_release release;
    tonguescan::python::detect_points(sense, lon_p, lat_p, static_cast<int>(n), reference, out, point_test);
  }
  // A refusal by the detection arrives as text in out.error and is turned into an exception here,
  // with the GIL held again; the partly filled arrays are then dropped with the locals.
  if (!out.error.empty()) throw py::value_error(out.error);
  py::dict result;
  result["labels"] = labels;
  result["grid"] = grid;
  // These vectors are given away, so out no longer holds the contour after these lines. The
  // streamers and messages are copied element by element instead.
  result["contour_lon"] = moved_array(std::move(out.contour_lon));
  result["contour_lat"] = moved_array(std::move(out.contour_lat));
  result["contour_label"] = moved_array(std::move(out.contour_label));
  result["metrics"] = metrics_columns(out.streamers);
  py::list messages;
  for (const auto& line : out.messages) messages.append(line);
  result["messages"] = messages;
  return result;
}

using DoubleArray = py::array_t<double, py::array::c_style>;

DoubleArray coordinate_argument(const py::handle& value, const char* name) {
  if (!py::isinstance<py::array>(value)) throw py::value_error(std::string(name) + ": expected a numpy array");
  auto a = py::reinterpret_borrow<py::array>(value);
  if (!holds<double>(a)) {
    throw py::value_error(std::string(name) + ": expected dtype float64, got " + std::string(py::str(a.dtype())));
  }
  if (a.ndim() != 1) {
    throw py::value_error(std::string(name) + ": expected a 1-D array, got " + std::to_string(a.ndim()) +
                          " dimensions");
  }
  // Contiguity matters to the callers: they build vectors from data() to data() + shape(0), which
  // would pick up the wrong elements of an array with a stride.
  return DoubleArray::ensure(a);
}

// A field block as float32 or float64, C order: a contiguous array of either
// type is read where it lies; anything else is refused rather than cast.
py::array field_argument(const py::handle& value, int ndim) {
  if (!py::isinstance<py::array>(value)) throw py::value_error("field: expected a numpy array");
  auto a = py::reinterpret_borrow<py::array>(value);
  if (a.ndim() != ndim) {
    throw py::value_error("field: expected " + std::to_string(ndim) + " dimensions, got " + std::to_string(a.ndim()));
  }
  // The type test precedes ensure(), so no value is converted; a sliced or transposed block is
  // copied into C order and a contiguous one is used in place. The return type no longer says
  // which of the two types it is, so callers ask holds<float> again before reading the data.
  if (holds<float>(a)) return py::array_t<float, py::array::c_style>::ensure(a);
  if (holds<double>(a)) return py::array_t<double, py::array::c_style>::ensure(a);
  throw py::value_error("field: expected dtype float32 or float64, got " + std::string(py::str(a.dtype())));
}

tonguescan::extraction::Hemisphere hemisphere_argument(const std::string& hem) {
  if (hem == "nh") return tonguescan::extraction::Hemisphere::north;
  if (hem == "sh") return tonguescan::extraction::Hemisphere::south;
  throw py::value_error("hemisphere: expected \"nh\" or \"sh\", got \"" + hem + "\"");
}

// Ties a field to its coordinates and copies them, so the grid does not depend on the Python
// arrays afterwards. The field must have at least two dimensions; both callers make sure of that
// through field_argument.
tonguescan::python::FieldGrid field_grid(const py::handle& lon_value, const py::handle& lat_value,
                                         const py::array& values) {
  auto lon = coordinate_argument(lon_value, "lon");
  auto lat = coordinate_argument(lat_value, "lat");
  const py::ssize_t nd = values.ndim();
  // Latitude is the dimension before the last and longitude the last, whatever stands in front. A
  // field of shape (8, 3, 91, 180) needs 91 latitudes and 180 longitudes; one stored as (lon, lat)
  // is refused unless both lengths are equal.
  if (values.shape(nd - 1) != lon.shape(0) || values.shape(nd - 2) != lat.shape(0)) {
    throw py::value_error("field: shape (..., " + std::to_string(values.shape(nd - 2)) + ", " +
                          std::to_string(values.shape(nd - 1)) + ") does not match " + std::to_string(lat.shape(0)) +
                          " latitudes and " + std::to_string(lon.shape(0)) + " longitudes");
  }
  try {
    return tonguescan::python::make_field_grid(std::vector<double>(lon.data(), lon.data() + lon.shape(0)),
                                               std::vector<double>(lat.data(), lat.data() + lat.shape(0)));
  } catch (const std::invalid_argument& e) {
    throw py::value_error(e.what());
  }
}

void check_threshold_and_spacing(double threshold, std::optional<double> spacing_km) {
  if (!std::isfinite(threshold)) throw py::value_error("threshold: expected a finite number");
  // Written as the negation of what is accepted, so NaN, infinity, zero and negative numbers are
  // all refused. An absent spacing passes and is handed on as absent.
  if (spacing_km && !(std::isfinite(*spacing_km) && *spacing_km > 0.0)) {
    throw py::value_error("spacing_km: expected a positive number");
  }
}

// A plain cast without a check: T must be the type that holds<T> confirmed for this array, or the
// bytes are read as the wrong kind of number.
template <typename T>
const T* field_data(const py::array& a) {
  return static_cast<const T*>(a.data());
}

py::tuple polar_contour(const py::handle& values_value, const py::handle& lon, const py::handle& lat, double threshold,
                        const std::string& hem_text, std::optional<double> spacing_km) {
  const auto hem = hemisphere_argument(hem_text);
  check_threshold_and_spacing(threshold, spacing_km);
  const py::array values = field_argument(values_value, 2);
  const auto grid = field_grid(lon, lat, values);
  // Decided before the GIL is released, because the dtype comparison works on Python objects.
  // Inside the released scope only the flag and the data pointer are used.
  const bool single = holds<float>(values);
  std::vector<tonguescan::extraction::PrintedPoint> points;
  {
    py::gil_scoped_release release;
    tonguescan::extraction::HorizontalField field;
    if (single) {
      tonguescan::python::fill_field(grid, field_data<float>(values), field);
    } else {
      tonguescan::python::fill_field(grid, field_data<double>(values), field);
    }
    points = tonguescan::python::polar_points(field, threshold, hem, spacing_km);
  }
  // The four results run in parallel: entry k of each list is the printed text of entry k of the
  // float arrays. A contour without points gives two arrays and two lists of length 0.
  const auto n = static_cast<py::ssize_t>(points.size());
  py::array_t<float> out_lon(n), out_lat(n);
  float* lon_p = out_lon.mutable_data();
  float* lat_p = out_lat.mutable_data();
  py::list lon_text, lat_text;
  for (std::size_t k = 0; k < points.size(); ++k) {
    lon_p[k] = points[k].lon;
    lat_p[k] = points[k].lat;
    lon_text.append(points[k].lon_text);
    lat_text.append(points[k].lat_text);
  }
  return py::make_tuple(out_lon, out_lat, lon_text, lat_text);
}

// Checks every argument, prepares the outputs the options ask for, then makes one library call
// without the GIL. The options are independent of each other: sparse chooses how the grids are
// returned, grid_choice on which points they lie, and mean_of adds a table of contents.
py::dict climatology_block(const py::handle& values_value, const py::handle& lon, const py::handle& lat,
                           double threshold, const std::string& sense_text, const std::vector<std::string>& hem_texts,
                           std::vector<double> levels, std::vector<std::string> times, std::optional<double> spacing_km,
                           std::int16_t no_run, bool sparse, std::optional<double> threshold_sh,
                           const std::string& grid_choice, const std::vector<py::array>& mean_of,
                           const std::string& point_test_text) {
  const auto point_test = point_test_argument(point_test_text);
  const auto sense = sense_argument(sense_text);
  if (grid_choice != "program" && grid_choice != "field")
    throw py::value_error("grid: expected \"program\" or \"field\", got \"" + grid_choice + "\"");
  check_threshold_and_spacing(threshold, spacing_km);
  if (threshold_sh && !std::isfinite(*threshold_sh)) throw py::value_error("threshold_sh: expected a finite number");
  // The southern threshold falls back on the common one. With threshold 2 and threshold_sh -2 the
  // two hemispheres use 2 and -2; without threshold_sh both use 2.
  const double south = threshold_sh.value_or(threshold);
  std::vector<tonguescan::extraction::Hemisphere> hems;
  for (const auto& h : hem_texts) hems.push_back(hemisphere_argument(h));
  const py::array values = field_argument(values_value, 4);
  const auto grid = field_grid(lon, lat, values);
  const auto nt = values.shape(0), nk = values.shape(1);
  // The labels are counted here because places takes both vectors over further down; from then on
  // nt and nk are the counts to use.
  if (static_cast<py::ssize_t>(levels.size()) != nk || static_cast<py::ssize_t>(times.size()) != nt) {
    throw py::value_error("levels, times: expected one per level and per time step of the field");
  }
  // Not const: these are the sizes of the program's grid for the sense, and nx and ny are replaced
  // below when the field's own grid is chosen.
  auto shape = tonguescan::python::grid_shape(sense);
  // The field's own grid: its coordinates as given, in their order.
  std::optional<tonguescan::climatology::FieldGridding> on_field;
  // Needed for either of two reasons: streamers placed on the field's grid, or variables given on
  // that grid. With grid "program" and a variable in mean_of, the gridding exists but the output
  // keeps the program's nx and ny.
  if (grid_choice == "field" || !mean_of.empty()) {
    const auto x = coordinate_argument(lon, "lon"), y = coordinate_argument(lat, "lat");
    on_field.emplace(std::vector<double>(x.data(), x.data() + x.shape(0)),
                     std::vector<double>(y.data(), y.data() + y.shape(0)));
    if (grid_choice == "field") {
      shape.nx = static_cast<int>(on_field->nx());
      shape.ny = static_cast<int>(on_field->ny());
    }
  }
  // The variables under the streamers: (time, level or 1, lat, lon) as the field's block.
  std::vector<py::array_t<double, py::array::c_style>> under;
  tonguescan::python::BlockContents contents;
  for (const py::array& a : mean_of) {
    // Unlike the field itself, these variables may be cast: forcecast turns integers or float32
    // into doubles, and a strided array becomes C order. An object numpy cannot convert gives a
    // null array, which the next test catches first.
    auto d = py::array_t<double, py::array::c_style | py::array::forcecast>::ensure(a);
    // The order of the tests matters: null before ndim, and ndim before the shapes, which exist
    // just for four dimensions. For a field of shape (8, 3, 91, 180) a variable may be (8, 3, 91,
    // 180) or (8, 1, 91, 180).
    if (!d || d.ndim() != 4 || d.shape(0) != values.shape(0) || (d.shape(1) != 1 && d.shape(1) != values.shape(1)) ||
        d.shape(2) != values.shape(2) || d.shape(3) != values.shape(3))
      throw py::value_error("mean_of: each variable must have the field's time steps, levels (or one) and grid");
    // contents stores bare pointers, so the arrays behind them are kept in under until the
    // function returns. Moving d into it moves the reference and not the buffer, which leaves the
    // pointer valid. A converted copy would otherwise be freed at the end of this iteration.
    contents.values.push_back(d.data());
    contents.levels.push_back(static_cast<std::size_t>(d.shape(1)));
    under.push_back(std::move(d));
  }
  // Points into the optional above, which must not be emplaced again or reset before the library
  // call has returned.
  if (!mean_of.empty()) contents.grid = &*on_field;
  // The order of the output dimensions: time, level, hemisphere, row, column. Hemispheres follow
  // the order of hem_texts, not a fixed north and south.
  const std::vector<py::ssize_t> dims{nt, nk, static_cast<py::ssize_t>(hems.size()), static_cast<py::ssize_t>(shape.ny),
                                      static_cast<py::ssize_t>(shape.nx)};
  py::array_t<std::int16_t> out;
  std::int16_t* dest = nullptr;
  tonguescan::python::BlockCells cells;
  // A dense result is allocated in full, one int16 per grid point of each run. In the sparse case
  // dest stays null and nothing of that size is made here; the cells are gathered in vectors
  // instead.
  if (!sparse) {
    out = py::array_t<std::int16_t>(dims);
    dest = out.mutable_data();
  }
  const bool single = holds<float>(values);
  // levels and times are moved from here and must not be read afterwards.
  const tonguescan::python::BlockPlaces places{std::move(levels), std::move(times), point_test};
  tonguescan::python::BlockSummary summary;
  {
    py::gil_scoped_release release;
    const auto t = static_cast<std::size_t>(nt), k = static_cast<std::size_t>(nk);
    auto* kept = sparse ? &cells : nullptr;
    // Null pointers switch the optional parts off. The two are set separately: with grid "program"
    // and variables in mean_of, f is null while c is not.
    const auto* f = grid_choice == "field" ? &*on_field : nullptr;
    auto* c = mean_of.empty() ? nullptr : &contents;
    // Both branches pass the same arguments and differ in the element type of the field alone; a
    // change to one call belongs in the other as well.
    summary = single
                  ? tonguescan::python::climatology_block(grid, field_data<float>(values), t, k, hems, threshold, south,
                                                          spacing_km, sense, no_run, places, dest, kept, f, c)
                  : tonguescan::python::climatology_block(grid, field_data<double>(values), t, k, hems, threshold,
                                                          south, spacing_km, sense, no_run, places, dest, kept, f, c);
  }
  py::dict result;
  if (sparse) {
    // The cells are flat indices into the grids, so the full shape has to go with them; without it
    // a caller could not tell the run and the grid point of a cell.
    result["shape"] = py::tuple(py::cast(dims));
    result["cells"] = moved_array(std::move(cells.index));
    result["values"] = moved_array(std::move(cells.value));
  } else {
    result["grids"] = out;
  }
  result["runs"] = summary.runs;
  result["without_contour"] = summary.without_contour;
  result["failed"] = summary.failed;
  result["streamers"] = summary.streamers;
  result["notes"] = summary.notes;
  // The flat status vector must have one entry per run, or numpy refuses the reshape. With 8
  // times, 3 levels and 2 hemispheres that is 48 entries, returned as (8, 3, 2).
  result["status"] = moved_array(std::move(summary.status)).attr("reshape")(py::make_tuple(nt, nk, hems.size()));
  py::dict table = metrics_columns(summary.table);
  // metrics_columns leaves out the run's identity, so these three columns are added to the same
  // dict to connect each row with its run. They have to be as long as the measure columns.
  table["run_t"] = moved_array(std::move(summary.table_t));
  table["run_k"] = moved_array(std::move(summary.table_k));
  table["run_h"] = moved_array(std::move(summary.table_h));
  result["table"] = table;
  if (!mean_of.empty()) {
    // Each row is 4 numbers plus 3 per variable. With two variables the width is 10, so 50 values
    // in contents.rows make 5 rows. The vector has to hold whole rows: the array is sized by the
    // quotient, but the copy takes every value.
    const auto width = static_cast<py::ssize_t>(4 + 3 * mean_of.size());
    py::array_t<double> rows({static_cast<py::ssize_t>(contents.rows.size()) / width, width});
    std::copy(contents.rows.begin(), contents.rows.end(), rows.mutable_data());
    result["contents"] = rows;
  }
  return result;
}

py::dict cf_schema() {
  namespace tc = tonguescan::climatology;
  // Collects the constants and texts from the climatology library itself, so that Python code
  // describing a file uses the same wording without a second list to maintain.
  py::dict d;
  d["conventions"] = tc::cf_conventions;
  d["no_run_fill"] = tc::no_run_fill;
  py::tuple values(tc::run_status_values.size());
  // Converted to int one by one, so Python receives plain integers whatever type the library
  // stores them in.
  for (std::size_t k = 0; k < tc::run_status_values.size(); ++k) values[k] = static_cast<int>(tc::run_status_values[k]);
  d["status_values"] = values;
  d["status_meanings"] = tc::run_status_meanings;
  py::dict streamer, status;
  // One pass per hemisphere fills both dicts under the same keys, "nh" and "sh", which are also
  // the codes hemisphere_argument accepts.
  for (const bool north : {true, false}) {
    streamer[north ? "nh" : "sh"] = tc::streamer_long_name(north);
    status[north ? "nh" : "sh"] = tc::status_long_name(north);
  }
  d["streamer_long_name"] = streamer;
  d["streamer_comment"] = tc::streamer_comment;
  d["status_long_name"] = status;
  d["no_level_long_name"] = tc::no_level_long_name;
  // The source text depends on the program's name, so the dict holds a function instead of a
  // string. The version is fixed when the module is compiled.
  d["source"] =
      py::cpp_function([](const std::string& program) { return tc::source_text(TONGUESCAN_VERSION, program); });
  return d;
}

// The climatology command's own run, from a file to a CF file.
py::dict climatology_file(const std::string& field_path, const std::string& variable, const std::string& output,
                          double threshold, const std::string& sense_text, std::optional<std::vector<double>> levels,
                          const std::vector<std::string>& hem_texts, int jobs, std::optional<double> spacing_km,
                          std::optional<double> threshold_sh, const std::string& grid_choice,
                          const std::string& point_test_text) {
  namespace tc = tonguescan::climatology;
  // The settings are checked here and while the request is filled, all before run_climatology is
  // called, so a misspelt option raises before the run begins.
  if (grid_choice != "program" && grid_choice != "field")
    throw py::value_error("grid: expected \"program\" or \"field\", got \"" + grid_choice + "\"");
  check_threshold_and_spacing(threshold, spacing_km);
  if (threshold_sh && !std::isfinite(*threshold_sh)) throw py::value_error("threshold_sh: expected a finite number");
  tc::Request req;
  req.field_path = field_path;
  req.variable = variable;
  req.output = output;
  req.extract.threshold = threshold;
  // Passed on as an optional, absent or not. climatology_block resolves the fallback to the common
  // threshold itself; here that is left to the run.
  req.extract.threshold_sh = threshold_sh;
  req.extract.spacing_km = spacing_km;
  // The request keeps a pointer to the variant and not a copy, so what variant_of refers to has to
  // live as long as the run.
  req.variant = &tonguescan::variant_of(sense_argument(sense_text));
  req.levels = std::move(levels);
  // Emptied first so that the request holds exactly the caller's hemispheres, in the caller's
  // order, whatever a new Request starts with.
  req.hems.clear();
  for (const auto& h : hem_texts) req.hems.push_back(hemisphere_argument(h));
  req.jobs = jobs;
  req.point_test = point_test_argument(point_test_text);
  req.grid = grid_choice == "field" ? tc::GridChoice::field : tc::GridChoice::program;
  req.history = tonguescan::extraction::history_line("tonguescan climatology (Python climatology_file)");
  std::vector<std::string> notes;
  tc::Summary summary;
  try {
    // The callbacks run while the GIL is released, so they must stay free of Python: the first
    // appends to a C++ vector and the progress one does nothing. When the run throws, unwinding
    // takes the GIL back before the handler below is entered.
    py::gil_scoped_release release;
    summary = tc::run_climatology(
        req, [&](const std::string& line) { notes.push_back(line); }, [](std::size_t, std::size_t, bool) {});
  } catch (const tonguescan::extraction::FieldError& e) {
    throw py::value_error(e.what());
  }
  py::dict out;
  out["runs"] = summary.runs;
  out["without_contour"] = summary.without_contour;
  out["failed"] = summary.failed;
  out["streamers"] = summary.streamers;
  out["notes"] = notes;
  return out;
}

}  // namespace

PYBIND11_MODULE(_core, m) {
  m.doc() = "Compiled core of tonguescan: streamer detection on one closed contour.";
  m.attr("max_points") = tonguescan::python::max_input_points;
  m.attr("version") = TONGUESCAN_VERSION;
  m.def("detect", &detect, py::arg("lon"), py::arg("lat"), py::arg("sense"), py::arg("reference") = false,
        py::arg("point_test") = "legacy",
        R"(Detects streamers on the closed contour through the points (lon[k], lat[k]).

Returns a dict: labels (int32, streamer number per input point, 0 for none),
grid (float32, ny x nx, the program's grid), messages (list of str).
reference=True takes the plain algorithm instead of the fast path.
point_test="exact" decides the point tests by exact winding numbers.)");
  m.def(
      "contour_file_points",
      [](const std::string& path, const std::string& sense, std::optional<std::string> hem, std::optional<int> level) {
        // A file that is refused comes back as text in error and not as an exception, so it has to
        // be looked at before the coordinates are moved out.
        auto points = tonguescan::python::contour_file_points(sense_argument(sense), path, hem, level);
        if (!points.error.empty()) throw py::value_error(points.error);
        return py::make_tuple(moved_array(std::move(points.lon)), moved_array(std::move(points.lat)));
      },
      py::arg("path"), py::arg("sense"), py::arg("hem") = py::none(), py::arg("level") = py::none(),
      "(lon, lat) of the records of a contour file as the program of the sense reads them, those of hemisphere "
      "code hem and level where given, closed (the first point again at the end); ValueError with the "
      "program's line for a file it refuses.");
  m.def(
      "grid_spec",
      [](const std::string& sense) {
        const auto s = tonguescan::python::grid_shape(sense_argument(sense));
        return py::make_tuple(s.nx, s.ny, s.lon0, s.lat0, s.spacing_deg);
      },
      py::arg("sense"), "(nx, ny, lon0, lat0, spacing_deg) of the program's grid.");
  m.attr("has_fields") = true;
  {
    namespace tx = tonguescan::extraction;
    // The lists are copied from the extraction library when the module is imported, so Python sees
    // the same spellings as the reader. Tuples keep callers from changing them in place.
    py::tuple lon_units(tx::longitude_units.size()), lat_units(tx::latitude_units.size());
    for (std::size_t k = 0; k < tx::longitude_units.size(); ++k) lon_units[k] = py::str(tx::longitude_units[k]);
    for (std::size_t k = 0; k < tx::latitude_units.size(); ++k) lat_units[k] = py::str(tx::latitude_units[k]);
    m.attr("longitude_units") = lon_units;
    m.attr("latitude_units") = lat_units;
  }
  m.def(
      "level_index",
      [](const std::vector<double>& values, double wanted) {
        // The first match wins when several values count as the same level. Both returns are cast
        // to one type because the lambda's return type is deduced and must agree.
        for (std::size_t k = 0; k < values.size(); ++k)
          if (tonguescan::extraction::same_level(values[k], wanted)) return static_cast<py::ssize_t>(k);
        return static_cast<py::ssize_t>(-1);
      },
      py::arg("values"), py::arg("wanted"),
      "Index of the first of values that is the level wanted as the command matches levels, -1 for none.");
  m.def(
      "unpack",
      [](const DoubleArray& raw, double scale, double offset) {
        // The output takes the shape of the input, and the loop runs over the flat size. That
        // covers any number of dimensions because DoubleArray is contiguous in C order, as is the
        // new array. With scale 0.5 and offset 10, a raw 100 becomes 60.
        py::array_t<double> out(raw.request().shape);
        const double* in = raw.data();
        double* to = out.mutable_data();
        for (py::ssize_t k = 0; k < raw.size(); ++k) to[k] = tonguescan::extraction::unpacked(in[k], scale, offset);
        return out;
      },
      py::arg("raw"), py::arg("scale"), py::arg("offset"),
      "Packed values unpacked as the command's reader unpacks them: raw * scale + offset in double precision.");
  m.def("cf_schema", &cf_schema, "The texts and flags of the climatology's CF file, as the command writes them.");
  m.attr("max_field_cells") = tonguescan::extraction::max_field_cells;
  m.def("polar_contour", &polar_contour, py::arg("field"), py::arg("lon"), py::arg("lat"), py::arg("threshold"),
        py::arg("hemisphere"), py::arg("spacing_km") = py::none(),
        "Contour of threshold around the pole of the hemisphere: (lon, lat, lon_text, lat_text) as printed.");
  m.def("climatology_block", &climatology_block, py::arg("field"), py::arg("lon"), py::arg("lat"), py::arg("threshold"),
        py::arg("sense"), py::arg("hemispheres"), py::arg("levels"), py::arg("times"),
        py::arg("spacing_km") = py::none(), py::arg("no_run") = -1, py::arg("sparse") = false,
        py::arg("threshold_sh") = py::none(), py::arg("grid") = "program",
        py::arg("mean_of") = std::vector<py::array>{}, py::arg("point_test") = "legacy",
        "Streamer grids (time, level, hemisphere, ny, nx) of a block of fields (time, level, lat, lon), with the "
        "counts and notes of its runs; sparse=True gives the grids' shape and their nonzero cells (flat index, "
        "value) instead. grid=\"field\": on the field's own lat, lon (as given) instead of the program's.");
  m.def("climatology_file", &climatology_file, py::arg("field_path"), py::arg("variable"), py::arg("output"),
        py::arg("threshold"), py::arg("sense"), py::arg("levels") = py::none(),
        py::arg("hemispheres") = std::vector<std::string>{"nh", "sh"}, py::arg("jobs") = 1,
        py::arg("spacing_km") = py::none(), py::arg("threshold_sh") = py::none(), py::arg("grid") = "program",
        py::arg("point_test") = "legacy", "The climatology command's run: field file to CF file.");
  m.attr("has_events") = true;
  m.def(
      "events_file",
      [](const std::string& climatology, const std::string& output, const std::string& table, int min_overlap) {
        tonguescan::events::EventOptions o;
        o.output = output;
        o.table = table;
        o.min_overlap = min_overlap;
        o.history = tonguescan::extraction::history_line("tonguescan.events (Python)");
        // Declared outside the try so that the summary survives the released scope: the tuple is a
        // Python object and has to be made with the GIL held again.
        tonguescan::events::EventSummary s;
        try {
          py::gil_scoped_release release;
          s = tonguescan::events::write_events(climatology, o);
        } catch (const tonguescan::events::InputError& e) {
          throw py::value_error(e.what());
        }
        return py::make_tuple(s.events, s.streamers);
      },
      py::arg("climatology"), py::arg("output"), py::arg("table") = "", py::arg("min_overlap") = 1,
      "The events command's run: climatology file to events file (and CSV table).");
  m.def(
      "frequency_file",
      [](const std::string& climatology, const std::string& output, const std::string& by) {
        tonguescan::events::FrequencyOptions o;
        o.output = output;
        o.history = tonguescan::extraction::history_line("tonguescan.frequency (Python)");
        try {
          // Parsing stands inside the try so that an InputError from it is reported as a
          // ValueError just like one from the run.
          o.by = tonguescan::events::parse_grouping(by);
          py::gil_scoped_release release;
          // Returning from within the released scope works because the value is a plain C++ one:
          // the guard takes the GIL back on the way out, before pybind11 converts the result. A
          // Python object must not be built in this statement.
          return tonguescan::events::write_frequency(climatology, o).groups;
        } catch (const tonguescan::events::InputError& e) {
          throw py::value_error(e.what());
        }
      },
      py::arg("climatology"), py::arg("output"), py::arg("by") = "all",
      "The frequency command's run: climatology file to frequency file.");
  m.attr("has_measures") = true;
  m.def("metrics_schema", &metrics_schema, "(name, units, description) of each streamer measure column.");
  m.def("streamer_table_schema", &streamer_table_schema,
        "(name, units, description) of every column of the streamer table, the run's identity included.");
}
