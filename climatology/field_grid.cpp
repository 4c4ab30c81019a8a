#include "climatology/field_grid.hpp"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <stdexcept>

#include "driver/detected_contour.hpp"
#include "gridding/streamer_to_grid.hpp"

namespace tonguescan::climatology {

namespace {

// Relative tolerance on the steps of a regular axis, as the field reader
// takes it: coordinates stored as floats are off by a few 1e-5 degrees.
constexpr double step_tolerance = 1e-3;

double step_of(const std::vector<double>& v, const char* what) {
  if (v.size() < 2) throw std::invalid_argument(std::string(what) + ": at least two values are needed");
  const double step = (v.back() - v.front()) / static_cast<double>(v.size() - 1);
  if (step == 0.0 || !std::isfinite(step)) throw std::invalid_argument(std::string(what) + ": not a regular axis");
  for (std::size_t k = 0; k + 1 < v.size(); ++k)
    if (std::fabs((v[k + 1] - v[k]) - step) > step_tolerance * std::fabs(step))
      throw std::invalid_argument(std::string(what) + ": not a regular axis");
  return std::fabs(step);
}

// Into [-180, 180), as the contour's longitudes are.
double contour_range(double lon) {
  double x = std::fmod(lon + 180.0, 360.0);
  if (x < 0.0) x += 360.0;
  return x - 180.0;
}

}  // namespace

FieldGridding::FieldGridding(std::vector<double> lon, std::vector<double> lat)
    : lon_(std::move(lon)), lat_(std::move(lat)) {
  const double dlon = step_of(lon_, "longitudes");
  const double dlat = step_of(lat_, "latitudes");
  dlon_ = static_cast<float>(dlon);
  dlat_ = static_cast<float>(dlat);
  lat_descending_ = lat_.back() < lat_.front();
  lat_first_ = std::min(lat_.front(), lat_.back());
  lat_last_ = std::max(lat_.front(), lat_.back());

  const std::size_t nx = lon_.size();
  const bool as_they_are = std::all_of(lon_.begin(), lon_.end(), [](double l) { return l >= -180.0 && l <= 180.0; });
  std::vector<double> at(nx);
  for (std::size_t i = 0; i < nx; ++i) at[i] = as_they_are ? lon_[i] : contour_range(lon_[i]);
  std::vector<std::size_t> order(nx);
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return at[a] < at[b]; });

  // Walk the columns west to east: a column at the place of the one before
  // (within the tolerance) is the same place; a step of one spacing goes on
  // in the same piece; any other step starts a new piece.
  piece_of_.assign(nx, 0);
  column_of_.assign(nx, 0);
  const double tol = step_tolerance * dlon;
  std::size_t previous = order[0];
  pieces_.push_back({static_cast<float>(at[previous]), 1});
  for (std::size_t r = 1; r < nx; ++r) {
    const std::size_t i = order[r];
    const double gap = at[i] - at[previous];
    if (gap <= tol) {
      piece_of_[i] = piece_of_[previous];
      column_of_[i] = column_of_[previous];
      continue;
    }
    if (std::fabs(gap - dlon) <= tol) {
      piece_of_[i] = static_cast<int>(pieces_.size()) - 1;
      column_of_[i] = pieces_.back().nx++;
    } else {
      piece_of_[i] = static_cast<int>(pieces_.size());
      column_of_[i] = 0;
      pieces_.push_back({static_cast<float>(at[i]), 1});
    }
    previous = i;
  }

  // Places on the sphere: longitudes 360 apart (a closing column, or -180
  // beside 180) are one place, whichever way they were gridded.
  place_of_.resize(nx);
  std::iota(place_of_.begin(), place_of_.end(), std::size_t{0});
  std::vector<double> place(nx);
  for (std::size_t i = 0; i < nx; ++i) place[i] = contour_range(lon_[i]);
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return place[a] < place[b]; });
  for (std::size_t r = 1; r < nx; ++r)
    if (place[order[r]] - place[order[r - 1]] <= tol) place_of_[order[r]] = place_of_[order[r - 1]];
}

std::int64_t FieldGridding::grid(const Variant& v, const Run& run, std::vector<std::int16_t>& out) const {
  const std::size_t nx = lon_.size(), ny = lat_.size();
  out.assign(nx * ny, 0);
  const DetectedContour found(v, run);
  const int m = found.entries();
  if (found.streamers() == 0) return 0;

  // The latitudes as the gridding received them (signed).
  const std::vector<float> signed_lat(found.lat_from_1(), found.lat_from_1() + m + 1);
  std::vector<float> lat;
  const bool southern = !(signed_lat[1] > 0.0f);

  // Rows: the field's, ascending; for a southern contour extended by whole
  // steps until they hold the mirror of every row (none added on a grid
  // symmetric about the equator).
  const double step = (lat_last_ - lat_first_) / static_cast<double>(ny - 1);
  long below = 0, above = 0;
  if (southern) {
    const double excess = lat_first_ + lat_last_;  // > 0: the grid reaches farther north than south
    if (excess > 0.0) below = std::lround(excess / step);
    if (excess < 0.0) above = std::lround(-excess / step);
  }
  const int rows = static_cast<int>(ny) + static_cast<int>(below + above);
  const float lat0 = static_cast<float>(lat_first_ - static_cast<double>(below) * step);

  // Kept per thread: each piece is megabytes on a fine grid, and fresh
  // pages for it on every run cost more than its gridding. The gridding
  // overwrites every cell of it.
  static thread_local std::vector<std::vector<float>> grids;
  if (grids.size() < pieces_.size()) grids.resize(pieces_.size());
  std::string discarded;  // missing streamers are the program grid's to report
  for (std::size_t p = 0; p < pieces_.size(); ++p) {
    const Piece& piece = pieces_[p];
    grids[p].resize(static_cast<std::size_t>(piece.nx) * static_cast<std::size_t>(rows));
    lat = signed_lat;  // made absolute by each call
    streamer_to_grid(grids[p], piece.lon0, lat0, dlon_, dlat_, piece.nx, rows, found.lon_from_1(), lat.data(),
                     found.x_from_1(), found.y_from_1(), found.labels_from_1(), m, v.band_rule, run.algorithm,
                     &discarded);
  }

  std::int64_t marked = 0;
  for (std::size_t j = 0; j < ny; ++j) {
    const std::size_t ascending = lat_descending_ ? ny - 1 - j : j;
    const std::size_t row = ascending + static_cast<std::size_t>(below);
    const float* piece_row[2] = {nullptr, nullptr};
    for (std::size_t p = 0; p < pieces_.size() && p < 2; ++p)
      piece_row[p] = grids[p].data() + row * static_cast<std::size_t>(pieces_[p].nx);
    std::int16_t* dest = out.data() + j * nx;
    for (std::size_t i = 0; i < nx; ++i) {
      const std::size_t p = static_cast<std::size_t>(piece_of_[i]);
      const float* from = p < 2 ? piece_row[p] : grids[p].data() + row * static_cast<std::size_t>(pieces_[p].nx);
      const float value = from[column_of_[i]];
      if (value == 0.0f) continue;  // out holds 0 already
      const auto number = static_cast<std::int16_t>(lroundf(value));
      dest[i] = number;
      if (number != 0) ++marked;
    }
  }
  return marked;
}

}  // namespace tonguescan::climatology
