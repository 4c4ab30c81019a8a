#pragma once
// Rasterising numbered streamers onto a regular longitude-latitude grid.
//
// Grid storage: nx * ny floats, longitude index fastest; cell (i, j), counted
// from 1, is grid[(j - 1) * nx + (i - 1)] (the storage itself starts at 0, so
// that it can be handed to the data-file writer as it is). Cell (i, j) stands
// for longitude (i - 1) * dlon + lon0 and latitude (j - 1) * dlat + lat0.
//
// Contour arrays are counted from 1 (slot 0 unused), as in the geometry.

#include <span>
#include <string>

#include "geometry/angle_fast.hpp"
#include "geometry/exact_winding.hpp"
#include "geometry/inout.hpp"

namespace tonguescan {

// Which way the latitude band of a column holding a streamer point is opened:
// northward for tongues of the inside, southward for tongues of the outside.
enum class BandRule { open_north, open_south };

// Fills grid with 0 or the number of the last streamer (in contour order)
// whose polygon (its points closed by its base chord) contains the cell.
// lat[1..n] is signed on entry (negative for a southern contour) and holds its
// absolute value on return. x, y are projected from absolute latitudes.
// label[1..n]: 0 or streamer number, runs numbered 1, 2, ...; label[n] == 0.
// Prints " Error in gridding... Missing streamer" once per number that marked
// no cell, on standard output, or appended to *messages (line end included)
// when messages is not null, so that runs on several threads keep their
// lines apart. A southern contour is gridded mirrored and the field mirrored back.
//
// point_test exact decides each cell by the exact winding number of the
// run's polygon (gridding/exact_cells.hpp); the algorithm then plays no part.
//
// Hemisphere: southern unless lat[1] > 0 (a first latitude of 0 is southern).
// Only columns with a contour point less than dlon away in longitude (no
// wrapping at the date line) are tested, and in them only the rows within the
// column's latitude band: the range of the nearby points' latitudes, widened
// to 100 on the north (open_north) or -100 on the south (open_south) when one
// of them is labelled, and by 2 on both sides when it is narrower than 0.01.
// The missing-streamer check sees the field before mirroring; mirrored rows
// that fall outside 1..ny are dropped without a message.
// A run still open at point n (label[n] != 0, against the precondition) marks
// nothing, and no point beyond n is read. n < 1: all zero, no message.
//
// Cells 1..nx*ny of grid are overwritten; anything beyond is left alone.
// Throws std::invalid_argument, before touching anything, when nx or ny is
// negative or grid.size() < nx * ny.
// Scratch (column bands, found flags, and for a southern contour a copy of
// the field) is allocated once per call. Every tested cell walks points 1..n
// and evaluates one angle per labelled point: the cost is about
// (tested cells) x (labelled points).
void streamer_to_grid(std::span<float> grid, float lon0, float lat0, float dlon, float dlat, int nx, int ny,
                      const float* lon, float* lat, const float* x, const float* y, const int* label, int n,
                      BandRule rule, Algorithm algorithm = Algorithm::fast, std::string* messages = nullptr,
                      PointTest point_test = PointTest::legacy);

// The lane width of the fast path's cell tests, process-wide: the widest
// the processor has (widest_vector_width()) unless set. Every width gives
// the same bits; the setter is for tests and benchmarks that compare them,
// called while no gridding runs. Returns false (and changes nothing) for a
// width this processor cannot run.
VectorWidth gridding_vector_width();
bool set_gridding_vector_width(VectorWidth width);

// Marks with 1.0 the cell nearest to each contour point (halves away from
// zero); points off the grid are ignored. Not used by the programs.
// Same grid-size contract as streamer_to_grid.
void contour_to_grid(std::span<float> grid, float lon0, float lat0, float dlon, float dlat, int nx, int ny,
                     const float* lon, const float* lat, int n);

}  // namespace tonguescan
