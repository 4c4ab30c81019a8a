#pragma once
// The latitude band of each grid column that the gridding tests: the range
// of the latitudes of the contour points less than one spacing away in
// longitude, opened towards the streamers where one of them is labelled,
// widened where it is narrower than 0.01. Not part of the public interface;
// separate so that tests compare the two ways of finding the points.

#include "geometry/inout.hpp"
#include "gridding/streamer_to_grid.hpp"

namespace tonguescan {

// lower[i], upper[i] for columns i = 1..nx (slot 0 untouched) of the grid
// lon0 + (i - 1) dlon, from points 1..n (lat already absolute). A column
// that no point comes near gets 100 and -100. The reference compares every
// point with every column; fast visits only the columns near each point
// where the argument in column_bands.cpp holds, and gives the same bits.
void column_bands(const float* lon, const float* lat, const int* label, int n, float lon0, float dlon, int nx,
                  BandRule rule, Algorithm algorithm, float* lower, float* upper);

// Whether the fast way may skip columns for these inputs (else it compares
// every point with every column, as the reference does).
bool column_bands_skip_far_columns(const float* lon, int n, float lon0, float dlon, int nx);

}  // namespace tonguescan
