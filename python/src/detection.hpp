#pragma once
// Detection on caller-given points for the Python module: the points are the
// selection of one run, taken as given (no file, no rounding), and every
// result is what tonguescan_in or tonguescan_out computes for them.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "driver/detection.hpp"
#include "geometry/constants.hpp"
#include "geometry/exact_winding.hpp"
#include "measures/streamer_record.hpp"

namespace tonguescan::python {

// The sense of the programs: tonguescan::Sense and tonguescan::variant_of.
using tonguescan::Sense;

inline constexpr int max_input_points = max_points;

struct GridShape {
  int nx, ny;
  float lon0, lat0, spacing_deg;
};

GridShape grid_shape(Sense sense);

struct DetectionOutput {
  std::int32_t* labels = nullptr;  // n entries: streamer number of input point k (from 0), 0 for none
  float* grid = nullptr;           // ny * nx, longitude fastest, as the program's grid
  std::vector<std::string> messages;
  std::string error;  // non-empty when the points were refused
  // The closed contour 1..m as the gridding receives it (rotated, numbered,
  // southern latitudes negative), stored from index 0.
  std::vector<float> contour_lon, contour_lat;
  std::vector<std::int32_t> contour_label;
  // The measures of each streamer, in number order, as the streamer table
  // of the programs' runs gives them.
  std::vector<StreamerRecord> streamers;
};

// Runs the program's detection on lon[0..n-1], lat[0..n-1] (finite, n within
// max_input_points: the caller checks). Mixed hemispheres are refused through
// out.error with the program's message. Safe to call from several threads at
// once: each thread works in a run of its own.
// The points of contour file `path` as the program of `sense` reads them
// (its record layout, checks and messages): those of hemisphere code `hem`
// and `level` where given, all where not, in file order, closed (the first
// point again at the end) when there is any. A file the program would
// refuse sets `error` to its line.
struct ContourFilePoints {
  std::vector<float> lon, lat;
  std::string error;
};
ContourFilePoints contour_file_points(Sense sense, const std::string& path, const std::optional<std::string>& hem,
                                      std::optional<int> level);

void detect_points(Sense sense, const float* lon, const float* lat, int n, bool reference, DetectionOutput& out,
                   PointTest point_test = PointTest::legacy);

}  // namespace tonguescan::python
