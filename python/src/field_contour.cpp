#include "python/src/field_contour.hpp"

#include <algorithm>
#include <cmath>
#include <memory>
#include <stdexcept>

#include "extraction/resample.hpp"

namespace tonguescan::python {

namespace {

// The field reader's rules for a file's axes, so that a field from xarray is
// contoured on the grid the climatology command sees for the same file.
// Relative tolerance on the steps of a regular axis (as the reader's).
constexpr double regular_step_tolerance = 1e-3;

bool regular(const std::vector<double>& v) {
  if (v.size() < 2) return false;
  const double step = (v.back() - v.front()) / static_cast<double>(v.size() - 1);
  if (step == 0.0 || !std::isfinite(step)) return false;
  for (std::size_t k = 0; k + 1 < v.size(); ++k) {
    if (std::fabs((v[k + 1] - v[k]) - step) > regular_step_tolerance * std::fabs(step)) return false;
  }
  return true;
}

[[noreturn]] void refuse(const std::string& what) { throw std::invalid_argument(what); }

}  // namespace

FieldGrid make_field_grid(const std::vector<double>& lon_given, const std::vector<double>& lat_given) {
  if (lon_given.size() < 2) refuse("lon: the grid needs at least two longitudes");
  if (lat_given.size() < 2) refuse("lat: the grid needs at least two latitudes");
  for (double v : lon_given) {
    if (!std::isfinite(v)) refuse("lon: coordinate holds a non-finite value");
  }
  for (double v : lat_given) {
    if (!std::isfinite(v) || v < -90.0 || v > 90.0) refuse("lat: coordinate holds a value outside -90..90");
  }
  if (!regular(lon_given)) refuse("lon: longitudes are not a regular grid");
  if (!regular(lat_given)) refuse("lat: latitudes are not a regular grid");
  FieldGrid g;
  std::vector<double> lon = lon_given, lat = lat_given;
  g.given_nx = lon.size();
  g.lon_descending = lon.back() < lon.front();
  if (g.lon_descending) std::reverse(lon.begin(), lon.end());
  g.lat_descending = lat.back() < lat.front();
  if (g.lat_descending) std::reverse(lat.begin(), lat.end());
  const double step = (lon.back() - lon.front()) / static_cast<double>(lon.size() - 1);
  const double span = step * static_cast<double>(lon.size());
  if (step * static_cast<double>(lon.size() - 1) > 360.0 + regular_step_tolerance * step) {
    refuse("lon: longitudes span more than 360 degrees");
  }
  if (std::fabs(lon.back() - lon.front() - 360.0) <= regular_step_tolerance * step) {
    lon.pop_back();  // the first column repeated at lon0 + 360
    g.grid.periodic = true;
  } else {
    g.grid.periodic = std::fabs(span - 360.0) <= regular_step_tolerance * step;
  }
  g.grid.lon = std::move(lon);
  g.grid.lat = std::move(lat);
  return g;
}

void fill_field(const FieldGrid& g, const double* values, extraction::HorizontalField& out) {
  const std::size_t nx = g.grid.nx(), ny = g.grid.ny();
  out.grid = &g.grid;
  out.values.resize(nx * ny);
  for (std::size_t j = 0; j < ny; ++j) {
    const std::size_t fj = g.lat_descending ? ny - 1 - j : j;
    for (std::size_t i = 0; i < nx; ++i) {
      const std::size_t fi = g.lon_descending ? g.given_nx - 1 - i : i;
      out.values[j * nx + i] = values[fj * g.given_nx + fi];
    }
  }
}

std::vector<extraction::PrintedPoint> polar_points(const extraction::HorizontalField& field, double threshold,
                                                   extraction::Hemisphere hem, std::optional<double> spacing_km) {
  auto line = extraction::polar_contour(field, threshold, hem);
  if (!line) return {};
  if (spacing_km) *line = extraction::resample_closed(*line, *spacing_km);
  return extraction::printed_contour(*line);
}

void climatology_block(const FieldGrid& g, const double* values, std::size_t ntimes, std::size_t nlevels,
                       const std::vector<extraction::Hemisphere>& hems, double threshold,
                       std::optional<double> spacing_km, Sense sense, std::int16_t no_run, std::int16_t* out,
                       std::size_t& without_contour, std::size_t& failed) {
  const GridShape shape = grid_shape(sense);
  const std::size_t cells = static_cast<std::size_t>(shape.nx) * static_cast<std::size_t>(shape.ny);
  const std::size_t field_size = g.given_nx * g.grid.ny();
  extraction::HorizontalField field;
  std::vector<float> lon, lat, grid(cells);
  std::vector<std::int32_t> labels;
  for (std::size_t t = 0; t < ntimes; ++t) {
    for (std::size_t k = 0; k < nlevels; ++k) {
      fill_field(g, values + (t * nlevels + k) * field_size, field);
      for (std::size_t h = 0; h < hems.size(); ++h) {
        std::int16_t* dest = out + ((t * nlevels + k) * hems.size() + h) * cells;
        const auto points = polar_points(field, threshold, hems[h], spacing_km);
        if (points.empty()) {
          ++without_contour;
          std::fill(dest, dest + cells, std::int16_t{0});
          continue;
        }
        if (points.size() > static_cast<std::size_t>(max_input_points)) {
          ++failed;
          std::fill(dest, dest + cells, no_run);
          continue;
        }
        lon.resize(points.size());
        lat.resize(points.size());
        labels.resize(points.size());
        for (std::size_t p = 0; p < points.size(); ++p) {
          lon[p] = points[p].lon;
          lat[p] = points[p].lat;
        }
        DetectionOutput result;
        result.labels = labels.data();
        result.grid = grid.data();
        detect_points(sense, lon.data(), lat.data(), static_cast<int>(points.size()), false, result);
        if (!result.error.empty()) throw std::runtime_error(result.error);
        for (std::size_t c = 0; c < cells; ++c) dest[c] = static_cast<std::int16_t>(std::lroundf(grid[c]));
      }
    }
  }
}

}  // namespace tonguescan::python
