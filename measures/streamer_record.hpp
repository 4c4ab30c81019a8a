#pragma once
// One streamer of one run, as the measures describe it.
//
// Units: degrees for longitudes, latitudes and azimuths; km for lengths; km^2
// for areas. Longitudes in [-180, 180), latitudes signed (negative south).

#include <cstdint>
#include <string>
#include <vector>

namespace tonguescan {

// The run a streamer comes from: the four run parameters, then what the
// contour records say about the selected contour.
struct RunIdentity {
  std::string input;       // contour file named by the run
  std::string output;      // output file named by the run
  std::string hemisphere;  // hemisphere code as the run gives it ("nh", "sh")
  std::int32_t level = 0;
  float threshold = 0.0f;  // of the first selected record
  std::string sense;       // "inside" or "outside": which side the chords lie on
  std::string date;        // dated records: "yyyy-mm-dd hh" from the record texts, else empty
  std::string source;      // undated records: the source text, else empty
};

// Which way the axis of a streamer points, relative to its own hemisphere.
enum class AxisDirection { equatorward, poleward };
enum class Tilt { anticyclonic, cyclonic };

struct StreamerRecord {
  int number = 0;  // the streamer number the gridding received
  // Base: the first and last labelled point, and the great-circle distance
  // between them.
  double base_start_lon = 0, base_start_lat = 0, base_end_lon = 0, base_end_lat = 0;
  double base_length_km = 0;
  double along_km = 0;  // sum of the great-circle steps between consecutive labelled points
  double width_km = 0;  // area_km2 / along_km (0 when along_km is 0)
  double area_km2 = 0;  // of the labelled points closed by the base
  double centroid_lon = 0, centroid_lat = 0;
  double tip_lon = 0, tip_lat = 0;  // labelled point farthest from the base midpoint
  double tip_distance_km = 0;
  double lat_min = 0, lat_max = 0;  // over the labelled points
  double axis_azimuth_deg = 0;      // base midpoint to tip, clockwise from north, [0, 360)
  AxisDirection direction = AxisDirection::equatorward;
  Tilt tilt = Tilt::cyclonic;
  std::int64_t cells = 0;     // grid cells holding this number
  double cells_area_km2 = 0;  // area of those cells, each place on the sphere counted once
  // What lies under the streamer (a climatology's --mean-of), in the order
  // of the table's extra columns; NaN where no cell held a valid value.
  std::vector<double> contents;
};

const char* name_of(AxisDirection d);
const char* name_of(Tilt t);

}  // namespace tonguescan
