/*
 * Reduces other variables to one mean, minimum and maximum per numbered streamer in a single pass
 * over the marked cells. Row weights come first, then each marked cell adds its finite values to
 * the accumulator of its streamer and variable, and the accumulators become rows in the order
 * contents_columns names them. The marks follow the file's row and column order while the fields
 * follow the reader's, so each cell is looked up through mirrored indices where the file runs
 * descending.
 */
#include "climatology/streamer_contents.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace tonguescan::climatology {

std::vector<std::string> contents_columns(std::span<const std::string> variables) {
  std::vector<std::string> names;
  for (const std::string& v : variables)
    for (const char* what : {"_mean", "_min", "_max"}) names.push_back(v + what);
  return names;
}

std::vector<std::vector<double>> streamer_contents(const FieldGridding& g, std::span<const std::int16_t> cells,
                                                   int highest, std::span<const extraction::HorizontalField> fields) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const std::size_t nx = g.nx(), ny = g.ny(), vars = fields.size();
  const std::vector<double>& lat = g.lat();
  const std::vector<double>& lon = g.lon();
  // Row weights, in the file's order (a row's neighbours are the same
  // either way round).
  std::vector<double> weight(ny);
  const auto clip = [](double l) { return std::clamp(l, -90.0, 90.0) * std::numbers::pi / 180.0; };
  for (std::size_t j = 0; j < ny; ++j) {
    // The end rows take their half step from lat[1] and lat[ny - 2], so two latitudes at least are
    // needed. Latitudes 0, 1, 2 give row 0 the box from -0.5 to 0.5.
    const double before = j > 0 ? (lat[j - 1] + lat[j]) / 2.0 : lat[0] - (lat[1] - lat[0]) / 2.0;
    const double after = j + 1 < ny ? (lat[j] + lat[j + 1]) / 2.0 : lat[ny - 1] + (lat[ny - 1] - lat[ny - 2]) / 2.0;
    weight[j] = std::fabs(std::sin(clip(after)) - std::sin(clip(before)));
  }
  // The reader's order: ascending latitudes and longitudes, a closing
  // column dropped (it is the first column again).
  const bool lat_descending = lat.back() < lat.front(), lon_descending = lon.back() < lon.front();

  struct Sum {
    double weight = 0.0, value = 0.0, min = 0.0, max = 0.0;
    bool any = false;
  };
  // Slots run streamer by streamer: with 3 variables, streamer 2 starts at slot 3. A highest of
  // zero or less gives an empty result.
  std::vector<Sum> sums(static_cast<std::size_t>(std::max(highest, 0)) * vars);
  for (std::size_t j = 0; j < ny; ++j) {
    const std::size_t read_j = lat_descending ? ny - 1 - j : j;
    for (std::size_t i = 0; i < nx; ++i) {
      const int number = cells[j * nx + i];
      if (number < 1 || number > highest) continue;
      const std::size_t first = g.same_place(i);
      if (first != i && cells[j * nx + first] == number) continue;  // that place is counted already
      for (std::size_t v = 0; v < vars; ++v) {
        const extraction::HorizontalField& f = fields[v];
        const std::size_t read_nx = f.grid->nx();
        // With a closing column, nx 5 and read_nx 4, descending column 0 mirrors to 4 and wraps to
        // 0, as column 4 does.
        std::size_t read_i = lon_descending ? nx - 1 - i : i;
        if (read_i >= read_nx) read_i -= read_nx;
        const double x = f.values[read_j * read_nx + read_i];
        if (!std::isfinite(x)) continue;
        Sum& s = sums[static_cast<std::size_t>(number - 1) * vars + v];
        s.weight += weight[j];
        s.value += weight[j] * x;
        // The first finite value seeds both extremes, since the initial 0.0 would otherwise win
        // over all-positive or all-negative data.
        s.min = s.any ? std::min(s.min, x) : x;
        s.max = s.any ? std::max(s.max, x) : x;
        s.any = true;
      }
    }
  }
  std::vector<std::vector<double>> out(static_cast<std::size_t>(std::max(highest, 0)));
  for (std::size_t s = 0; s < out.size(); ++s) {
    for (std::size_t v = 0; v < vars; ++v) {
      const Sum& sum = sums[s * vars + v];
      // A valid cell of zero weight (a row at a pole, clipped) has no mean.
      const bool mean = sum.any && sum.weight > 0.0;
      out[s].push_back(mean ? sum.value / sum.weight : nan);
      out[s].push_back(sum.any ? sum.min : nan);
      out[s].push_back(sum.any ? sum.max : nan);
    }
  }
  return out;
}

}  // namespace tonguescan::climatology
