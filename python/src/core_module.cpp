// The compiled core of the Python package: detection on caller-given points.
// The Python layer (python/tonguescan) turns its results into xarray and
// pandas objects; this file only checks inputs, runs the library with the GIL
// released, and hands back numpy arrays.

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <cmath>
#include <memory>
#include <string>

#include "python/src/detection.hpp"
#ifdef TONGUESCAN_WITH_EXTRACTION
#include <optional>
#include <stdexcept>
#include <vector>

#include "python/src/field_contour.hpp"
#endif
#ifdef TONGUESCAN_WITH_CLIMATOLOGY
#include "climatology/climatology.hpp"
#include "extraction/field_error.hpp"
#endif

namespace py = pybind11;

namespace {

using FloatArray = py::array_t<float, py::array::c_style>;

// Accepts only a 1-D float32 array; a copy or a cast here would round or
// reorder points silently, so the Python layer converts what can be converted
// exactly before it calls us.
FloatArray points_argument(const py::handle& value, const char* name) {
  if (!py::isinstance<py::array>(value)) {
    throw py::value_error(std::string(name) + ": expected a numpy array of float32");
  }
  auto a = py::reinterpret_borrow<py::array>(value);
  if (!a.dtype().is(py::dtype::of<float>())) {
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

tonguescan::python::Sense sense_argument(const std::string& sense) {
  if (sense == "in") return tonguescan::python::Sense::in;
  if (sense == "out") return tonguescan::python::Sense::out;
  throw py::value_error("sense: expected \"in\" or \"out\", got \"" + sense + "\"");
}

py::dict detect(const py::handle& lon_value, const py::handle& lat_value, const std::string& sense_text,
                bool reference) {
  const auto sense = sense_argument(sense_text);
  FloatArray lon = points_argument(lon_value, "lon");
  FloatArray lat = points_argument(lat_value, "lat");
  const py::ssize_t n = lon.shape(0);
  if (lat.shape(0) != n) {
    throw py::value_error("lon and lat: different lengths (" + std::to_string(n) + " and " +
                          std::to_string(lat.shape(0)) + ")");
  }
  if (n > tonguescan::python::max_input_points) {
    throw py::value_error("lon, lat: " + std::to_string(n) + " points, more than the " +
                          std::to_string(tonguescan::python::max_input_points) + " the library holds");
  }
  const float* lon_p = lon.data();
  const float* lat_p = lat.data();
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
  py::array_t<float> grid({shape.ny, shape.nx});
  tonguescan::python::DetectionOutput out;
  out.labels = labels.mutable_data();
  out.grid = grid.mutable_data();
  {
    py::gil_scoped_release release;
    tonguescan::python::detect_points(sense, lon_p, lat_p, static_cast<int>(n), reference, out);
  }
  if (!out.error.empty()) throw py::value_error(out.error);
  py::dict result;
  result["labels"] = labels;
  result["grid"] = grid;
  result["contour_lon"] = py::array_t<float>(static_cast<py::ssize_t>(out.contour_lon.size()), out.contour_lon.data());
  result["contour_lat"] = py::array_t<float>(static_cast<py::ssize_t>(out.contour_lat.size()), out.contour_lat.data());
  result["contour_label"] =
      py::array_t<std::int32_t>(static_cast<py::ssize_t>(out.contour_label.size()), out.contour_label.data());
  py::list messages;
  for (const auto& line : out.messages) messages.append(line);
  result["messages"] = messages;
  return result;
}

#ifdef TONGUESCAN_WITH_EXTRACTION

using DoubleArray = py::array_t<double, py::array::c_style>;

DoubleArray doubles_argument(const py::handle& value, const char* name, int ndim) {
  if (!py::isinstance<py::array>(value)) throw py::value_error(std::string(name) + ": expected a numpy array");
  auto a = py::reinterpret_borrow<py::array>(value);
  if (!a.dtype().is(py::dtype::of<double>())) {
    throw py::value_error(std::string(name) + ": expected dtype float64, got " + std::string(py::str(a.dtype())));
  }
  if (a.ndim() != ndim) {
    throw py::value_error(std::string(name) + ": expected " + std::to_string(ndim) + " dimensions, got " +
                          std::to_string(a.ndim()));
  }
  return DoubleArray::ensure(a);
}

tonguescan::extraction::Hemisphere hemisphere_argument(const std::string& hem) {
  if (hem == "nh") return tonguescan::extraction::Hemisphere::north;
  if (hem == "sh") return tonguescan::extraction::Hemisphere::south;
  throw py::value_error("hemisphere: expected \"nh\" or \"sh\", got \"" + hem + "\"");
}

tonguescan::python::FieldGrid field_grid(const py::handle& lon_value, const py::handle& lat_value,
                                         const DoubleArray& values) {
  auto lon = doubles_argument(lon_value, "lon", 1);
  auto lat = doubles_argument(lat_value, "lat", 1);
  const py::ssize_t nd = values.ndim();
  if (values.shape(nd - 1) != lon.shape(0) || values.shape(nd - 2) != lat.shape(0)) {
    throw py::value_error("field: shape does not match " + std::to_string(lat.shape(0)) + " latitudes and " +
                          std::to_string(lon.shape(0)) + " longitudes");
  }
  try {
    return tonguescan::python::make_field_grid(std::vector<double>(lon.data(), lon.data() + lon.shape(0)),
                                               std::vector<double>(lat.data(), lat.data() + lat.shape(0)));
  } catch (const std::invalid_argument& e) {
    throw py::value_error(e.what());
  }
}

void check_spacing(std::optional<double> spacing_km) {
  if (spacing_km && !(std::isfinite(*spacing_km) && *spacing_km > 0.0)) {
    throw py::value_error("spacing_km: expected a positive number");
  }
}

py::tuple polar_contour(const py::handle& values_value, const py::handle& lon, const py::handle& lat,
                        double threshold, const std::string& hem_text, std::optional<double> spacing_km) {
  const auto hem = hemisphere_argument(hem_text);
  check_spacing(spacing_km);
  if (!std::isfinite(threshold)) throw py::value_error("threshold: expected a finite number");
  auto values = doubles_argument(values_value, "field", 2);
  const auto grid = field_grid(lon, lat, values);
  std::vector<tonguescan::extraction::PrintedPoint> points;
  {
    py::gil_scoped_release release;
    tonguescan::extraction::HorizontalField field;
    tonguescan::python::fill_field(grid, values.data(), field);
    points = tonguescan::python::polar_points(field, threshold, hem, spacing_km);
  }
  py::array_t<float> out_lon(static_cast<py::ssize_t>(points.size()));
  py::array_t<float> out_lat(static_cast<py::ssize_t>(points.size()));
  py::list lon_text, lat_text;
  for (std::size_t k = 0; k < points.size(); ++k) {
    out_lon.mutable_at(static_cast<py::ssize_t>(k)) = points[k].lon;
    out_lat.mutable_at(static_cast<py::ssize_t>(k)) = points[k].lat;
    lon_text.append(points[k].lon_text);
    lat_text.append(points[k].lat_text);
  }
  return py::make_tuple(out_lon, out_lat, lon_text, lat_text);
}

py::tuple climatology_block(const py::handle& values_value, const py::handle& lon, const py::handle& lat,
                            double threshold, const std::string& sense_text, const std::vector<std::string>& hem_texts,
                            std::optional<double> spacing_km, std::int16_t no_run) {
  const auto sense = sense_argument(sense_text);
  check_spacing(spacing_km);
  if (!std::isfinite(threshold)) throw py::value_error("threshold: expected a finite number");
  std::vector<tonguescan::extraction::Hemisphere> hems;
  for (const auto& h : hem_texts) hems.push_back(hemisphere_argument(h));
  auto values = doubles_argument(values_value, "field", 4);
  const auto grid = field_grid(lon, lat, values);
  const auto shape = tonguescan::python::grid_shape(sense);
  const auto nt = values.shape(0), nk = values.shape(1);
  py::array_t<std::int16_t> out({nt, nk, static_cast<py::ssize_t>(hems.size()), static_cast<py::ssize_t>(shape.ny),
                                 static_cast<py::ssize_t>(shape.nx)});
  std::size_t without_contour = 0, failed = 0;
  std::int16_t* dest = out.mutable_data();
  {
    py::gil_scoped_release release;
    tonguescan::python::climatology_block(grid, values.data(), static_cast<std::size_t>(nt),
                                          static_cast<std::size_t>(nk), hems, threshold, spacing_km, sense, no_run,
                                          dest, without_contour, failed);
  }
  return py::make_tuple(out, without_contour, failed);
}

#endif

#ifdef TONGUESCAN_WITH_CLIMATOLOGY

// The climatology command's own run, from a file to a CF file.
py::dict climatology_file(const std::string& field_path, const std::string& variable, const std::string& output,
                          double threshold, const std::string& sense_text, std::optional<std::vector<double>> levels,
                          const std::vector<std::string>& hem_texts, int jobs) {
  namespace tc = tonguescan::climatology;
  tc::Request req;
  req.field_path = field_path;
  req.variable = variable;
  req.output = output;
  req.extract.threshold = threshold;
  req.variant = sense_argument(sense_text) == tonguescan::python::Sense::in ? &tonguescan::inside_variant
                                                                             : &tonguescan::outside_variant;
  req.levels = std::move(levels);
  req.hems.clear();
  for (const auto& h : hem_texts) req.hems.push_back(hemisphere_argument(h));
  req.jobs = jobs;
  req.history = "tonguescan (Python) climatology_file";
  std::vector<std::string> notes;
  tc::Summary summary;
  try {
    py::gil_scoped_release release;
    summary = tc::run_climatology(req, [&](const std::string& line) { notes.push_back(line); },
                                  [](std::size_t, std::size_t) {});
  } catch (const tonguescan::extraction::FieldError& e) {
    throw py::value_error(e.what());
  } catch (const std::runtime_error& e) {
    throw std::runtime_error(e.what());
  }
  py::dict out;
  out["runs"] = summary.runs;
  out["without_contour"] = summary.without_contour;
  out["failed"] = summary.failed;
  out["streamers"] = summary.streamers;
  out["notes"] = notes;
  return out;
}

#endif

}  // namespace

PYBIND11_MODULE(_core, m) {
  m.doc() = "Compiled core of tonguescan: streamer detection on one closed contour.";
  m.attr("max_points") = tonguescan::python::max_input_points;
  m.def("detect", &detect, py::arg("lon"), py::arg("lat"), py::arg("sense"), py::arg("reference") = false,
        R"(Detects streamers on the closed contour through the points (lon[k], lat[k]).

Returns a dict: labels (int32, streamer number per input point, 0 for none),
grid (float32, ny x nx, the program's grid), messages (list of str).
reference=True takes the plain algorithm instead of the fast path.)");
  m.def(
      "grid_spec",
      [](const std::string& sense) {
        const auto s = tonguescan::python::grid_shape(sense_argument(sense));
        return py::make_tuple(s.nx, s.ny, s.lon0, s.lat0, s.spacing_deg);
      },
      py::arg("sense"), "(nx, ny, lon0, lat0, spacing_deg) of the program's grid.");
#ifdef TONGUESCAN_WITH_EXTRACTION
  m.attr("has_extraction") = true;
  m.def("polar_contour", &polar_contour, py::arg("field"), py::arg("lon"), py::arg("lat"), py::arg("threshold"),
        py::arg("hemisphere"), py::arg("spacing_km") = py::none(),
        "Contour of threshold around the pole of the hemisphere: (lon, lat, lon_text, lat_text) as printed.");
  m.def("climatology_block", &climatology_block, py::arg("field"), py::arg("lon"), py::arg("lat"),
        py::arg("threshold"), py::arg("sense"), py::arg("hemispheres"), py::arg("spacing_km") = py::none(),
        py::arg("no_run") = -1,
        "Streamer grids (time, level, hemisphere, ny, nx) of a block of fields (time, level, lat, lon).");
#else
  m.attr("has_extraction") = false;
#endif
#ifdef TONGUESCAN_WITH_CLIMATOLOGY
  m.def("climatology_file", &climatology_file, py::arg("field_path"), py::arg("variable"), py::arg("output"),
        py::arg("threshold"), py::arg("sense"), py::arg("levels") = py::none(),
        py::arg("hemispheres") = std::vector<std::string>{"nh", "sh"}, py::arg("jobs") = 1,
        "The climatology command's run: field file to CF file.");
#endif
}
