#include "measures/grid_cells.hpp"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "measures/sphere.hpp"

namespace tonguescan {

namespace {

constexpr double pi = 3.14159265358979323846;
constexpr double rad_per_deg = pi / 180.0;

template <typename Grid>
float grid_lat(const Grid& g, int j) {
  return static_cast<float>(j - 1) * g.dlat + g.lat0;
}
template <typename Grid>
float grid_lon(const Grid& g, int i) {
  return static_cast<float>(i - 1) * g.dlon + g.lon0;
}

// The number of columns in one turn, when a whole number of spacings makes
// one; 0 otherwise (no column then repeats another).
template <typename Grid>
int columns_per_turn(const Grid& g) {
  if (!(g.dlon > 0.0f)) return 0;
  const double turn = 360.0 / static_cast<double>(g.dlon);
  const double whole = std::round(turn);
  return std::fabs(turn - whole) < 1e-9 * whole && whole >= 1.0 && whole < 1e9 ? static_cast<int>(whole) : 0;
}

template <typename Grid>
double row_area_km2(const Grid& g, int j) {
  const double lat = grid_lat(g, j);
  const double half = 0.5 * std::fabs(static_cast<double>(g.dlat));  // rows may run north to south
  const double south = std::max(-90.0, lat - half), north = std::min(90.0, lat + half);
  if (!(north > south)) return 0.0;
  const double r_km = measure_radius_m / 1000.0;
  return r_km * r_km * std::fabs(static_cast<double>(g.dlon)) * rad_per_deg *
         (std::sin(north * rad_per_deg) - std::sin(south * rad_per_deg));
}

// The cell's first moment, split into a factor of its row and one of its
// column: over the band phi1..phi2 and the meridians lam1..lam2, the
// integral of (cos phi cos lam, cos phi sin lam, sin phi) cos phi dphi dlam
// is (P (sin lam2 - sin lam1), P (cos lam1 - cos lam2), Q (lam2 - lam1))
// with P = (phi2 - phi1) / 2 + (sin 2 phi2 - sin 2 phi1) / 4 and
// Q = (sin^2 phi2 - sin^2 phi1) / 2; times r^2 for km^2.
struct RowMoment {
  double p = 0.0, qdlam = 0.0;
};
template <typename Grid>
RowMoment row_moment(const Grid& g, int j) {
  const double lat = grid_lat(g, j);
  const double half = 0.5 * std::fabs(static_cast<double>(g.dlat));  // rows may run north to south
  const double south = std::max(-90.0, lat - half) * rad_per_deg, north = std::min(90.0, lat + half) * rad_per_deg;
  if (!(north > south)) return {};
  const double r_km = measure_radius_m / 1000.0, r2 = r_km * r_km;
  const double sn = std::sin(north), ss = std::sin(south);
  return {r2 * (0.5 * (north - south) + 0.25 * (std::sin(2.0 * north) - std::sin(2.0 * south))),
          r2 * 0.5 * (sn * sn - ss * ss) * std::fabs(static_cast<double>(g.dlon)) * rad_per_deg};
}
struct ColumnMoment {
  double x = 0.0, y = 0.0;
};
template <typename Grid>
ColumnMoment column_moment(const Grid& g, int i) {
  const double lon = grid_lon(g, i), half = 0.5 * std::fabs(static_cast<double>(g.dlon));
  const double west = (lon - half) * rad_per_deg, east = (lon + half) * rad_per_deg;
  return {std::sin(east) - std::sin(west), std::cos(west) - std::cos(east)};
}

long number_of(float value) {
  // Out-of-range values (NaN, huge) belong to no streamer; lroundf would
  // not represent them.
  if (!(std::fabs(value) < 2.0e9f)) return 0L;
  return lroundf(value);
}
long number_of(std::int16_t value) { return value; }

template <typename Grid>
std::vector<CellTally> tally(const Grid& g, int highest) {
  if (g.nx < 0 || g.ny < 0 || g.cells.size() < static_cast<std::size_t>(g.nx) * static_cast<std::size_t>(g.ny)) {
    throw std::invalid_argument("tally_cells: grid smaller than nx * ny or negative size");
  }
  std::vector<CellTally> tally(static_cast<std::size_t>(std::max(highest, 0)) + 1);
  const int turn = columns_per_turn(g);
  const auto at = [&](int i, int j) {
    return g.cells[static_cast<std::size_t>(j - 1) * static_cast<std::size_t>(g.nx) + static_cast<std::size_t>(i - 1)];
  };
  std::vector<ColumnMoment> columns;
  for (int j = 1; j <= g.ny; ++j) {
    const double area = row_area_km2(g, j);
    bool row_moment_made = false;
    RowMoment row;
    for (int i = 1; i <= g.nx; ++i) {
      if (at(i, j) == 0) continue;  // most of the grid
      const long number = number_of(at(i, j));
      if (number < 1 || number > highest) continue;
      CellTally& t = tally[static_cast<std::size_t>(number)];
      ++t.cells;
      const bool repeats = turn > 0 && i > turn && grid_lon(g, i) - grid_lon(g, i - turn) == 360.0f &&
                           number_of(at(i - turn, j)) == number;
      if (repeats) continue;
      t.area_km2 += area;
      if (!row_moment_made) {
        row = row_moment(g, j);
        row_moment_made = true;
      }
      if (columns.empty()) {
        columns.resize(static_cast<std::size_t>(g.nx) + 1);
        for (int c = 1; c <= g.nx; ++c) columns[static_cast<std::size_t>(c)] = column_moment(g, c);
      }
      const ColumnMoment& col = columns[static_cast<std::size_t>(i)];
      t.moment[0] += row.p * col.x;
      t.moment[1] += row.p * col.y;
      t.moment[2] += row.qdlam;
    }
  }
  return tally;
}

}  // namespace

double cell_area_km2(const MarkedGrid& g, int j) { return row_area_km2(g, j); }

std::vector<CellTally> tally_cells(const MarkedGrid& g, int highest) { return tally(g, highest); }

std::vector<CellTally> tally_cells(const NumberGrid& g, int highest) { return tally(g, highest); }

}  // namespace tonguescan
