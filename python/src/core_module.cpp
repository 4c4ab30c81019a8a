// The compiled core of the Python package: detection on caller-given points.
// The Python layer (python/tonguescan) turns its results into xarray and
// pandas objects; this file only checks inputs, runs the library with the GIL
// released, and hands back numpy arrays.

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <cmath>
#include <memory>
#include <string>

#include "python/src/detection.hpp"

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
}
