#pragma once
// Contour lines of a threshold on a longitude-latitude grid by marching
// squares.
//
// - A node is above the threshold when its value is greater than the
//   threshold; a grid line between an above and a not-above node is crossed
//   at the linearly interpolated position (each crossing computed once, from
//   the node with the lower index, so both cells that share it see one point).
// - A saddle cell (above corners diagonal to each other) is resolved by the
//   mean of its four corners: when the mean is above, the above corners are
//   connected through the cell.
// - A cell with a missing corner (NaN) has no crossing: a line reaching it
//   ends there and is not closed.
// - On a periodic grid the cell between the last and the first column exists
//   (its eastern longitude is lon0 + 360).
// - A pole is one point: a row at latitude +-90 takes the mean of its values,
//   so that a file storing slightly different values along it gives no
//   crossings along the pole itself.
// - Each hemisphere is contoured on its own rows (latitude > 0 for the
//   north, < 0 for the south), so that every point lies strictly in it.
// Lines are traced with the above side on their left.

#include <optional>
#include <vector>

#include "extraction/lonlat_grid.hpp"

namespace tonguescan::extraction {

enum class Hemisphere { north, south };

// A closed line, the closing point not repeated. Longitudes are in the
// grid's range [lon0, lon0 + 360) where the line was traced.
struct ClosedLine {
  std::vector<double> lon, lat;
  // Sum of the longitude steps around the line, the closing step included:
  // +-360 for a line around the pole, 0 for one that is not.
  double winding_deg = 0.0;
  std::size_t size() const { return lon.size(); }
};

// Every closed contour line of `threshold` within the rows of `hem`.
std::vector<ClosedLine> closed_lines(const HorizontalField& field, double threshold, Hemisphere hem);

// The closed contour line that encircles the pole of `hem` (the longest on
// the sphere if there are several), eastward (winding +360); nullopt when
// there is none.
std::optional<ClosedLine> polar_contour(const HorizontalField& field, double threshold, Hemisphere hem);

// Length of a closed line along great circles, km (radius 6370 km).
double closed_length_km(const ClosedLine& line);

}  // namespace tonguescan::extraction
