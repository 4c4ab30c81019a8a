/*
 * Describes the output of a streamer measurement as a constant table, one entry per column: name,
 * unit, description, number of decimals and a small function that fetches the value. A caller
 * takes the table through measure_columns and applies each function to a run identity and a
 * streamer record, so one row is a walk over the table for one pair. The functions hold no state
 * and compute nothing beyond converting a field to a MeasureValue; the measuring itself is done
 * before the record gets here.
 */
#include "measures/columns.hpp"

#include <array>

namespace tonguescan {

namespace {

using R = RunIdentity;
using S = StreamerRecord;

// Six decimals of a degree are about 0.1 m; three of a km are a metre.
constexpr int deg = 6;
constexpr int km = 3;
// Three decimals of a square kilometre resolve 0.001 km2, which is 1000 square metres.
constexpr int km2 = 3;
// Stands in the decimals slot but is no digit count: being negative, it cannot be confused with a
// real one, including the 0 of the text and integer columns. Code that uses the slot must test for
// it before formatting.
constexpr int as_float = -1;

// The first eight entries read only the run, so their values repeat for every streamer of that
// run; the other 21 read only the record. The size is written out: a new entry without a larger
// count does not compile, while a count set too high compiles and leaves blank entries at the end.
// Braces in std::int64_t{...} reject a narrowing conversion, and direction and tilt are turned
// into std::string so that the value carries text, not a pointer.
const std::array<MeasureColumn, 29> columns{{
    {"input", "", "contour file of the run", 0, [](const R& r, const S&) -> MeasureValue { return r.input; }},
    {"output", "", "output file of the run", 0, [](const R& r, const S&) -> MeasureValue { return r.output; }},
    {"hemisphere", "", "hemisphere code of the run", 0,
     [](const R& r, const S&) -> MeasureValue { return r.hemisphere; }},
    {"level", "", "level of the run", 0, [](const R& r, const S&) -> MeasureValue { return std::int64_t{r.level}; }},
    {"threshold", "", "threshold of the contour's first record", as_float,
     [](const R& r, const S&) -> MeasureValue { return static_cast<double>(r.threshold); }},
    {"sense", "", "side of the contour the streamers lie on: inside or outside", 0,
     [](const R& r, const S&) -> MeasureValue { return r.sense; }},
    {"date", "", "date of the contour records, yyyy-mm-dd hh (dated records only)", 0,
     [](const R& r, const S&) -> MeasureValue { return r.date; }},
    {"source", "", "source text of the contour records (undated records only)", 0,
     [](const R& r, const S&) -> MeasureValue { return r.source; }},
    {"number", "", "streamer number in the grid", 0,
     [](const R&, const S& s) -> MeasureValue { return std::int64_t{s.number}; }},
    {"base_start_lon", "degrees_east", "longitude of the first labelled point", deg,
     [](const R&, const S& s) -> MeasureValue { return s.base_start_lon; }},
    {"base_start_lat", "degrees_north", "latitude of the first labelled point", deg,
     [](const R&, const S& s) -> MeasureValue { return s.base_start_lat; }},
    {"base_end_lon", "degrees_east", "longitude of the last labelled point", deg,
     [](const R&, const S& s) -> MeasureValue { return s.base_end_lon; }},
    {"base_end_lat", "degrees_north", "latitude of the last labelled point", deg,
     [](const R&, const S& s) -> MeasureValue { return s.base_end_lat; }},
    {"base_length_km", "km", "great-circle distance between the base points", km,
     [](const R&, const S& s) -> MeasureValue { return s.base_length_km; }},
    {"along_km", "km", "length along the contour from the first to the last labelled point", km,
     [](const R&, const S& s) -> MeasureValue { return s.along_km; }},
    {"width_km", "km", "mean width: area over along-contour length", km,
     [](const R&, const S& s) -> MeasureValue { return s.width_km; }},
    {"area_km2", "km2", "area of the labelled points closed by the base", km2,
     [](const R&, const S& s) -> MeasureValue { return s.area_km2; }},
    {"centroid_lon", "degrees_east", "longitude of the area centroid", deg,
     [](const R&, const S& s) -> MeasureValue { return s.centroid_lon; }},
    {"centroid_lat", "degrees_north", "latitude of the area centroid", deg,
     [](const R&, const S& s) -> MeasureValue { return s.centroid_lat; }},
    {"tip_lon", "degrees_east", "longitude of the labelled point farthest from the base midpoint", deg,
     [](const R&, const S& s) -> MeasureValue { return s.tip_lon; }},
    {"tip_lat", "degrees_north", "latitude of the labelled point farthest from the base midpoint", deg,
     [](const R&, const S& s) -> MeasureValue { return s.tip_lat; }},
    {"tip_distance_km", "km", "great-circle distance from the base midpoint to the tip", km,
     [](const R&, const S& s) -> MeasureValue { return s.tip_distance_km; }},
    {"lat_min", "degrees_north", "southernmost latitude of the labelled points", deg,
     [](const R&, const S& s) -> MeasureValue { return s.lat_min; }},
    {"lat_max", "degrees_north", "northernmost latitude of the labelled points", deg,
     [](const R&, const S& s) -> MeasureValue { return s.lat_max; }},
    {"axis_azimuth_deg", "degree", "azimuth from the base midpoint to the tip, clockwise from north", deg,
     [](const R&, const S& s) -> MeasureValue { return s.axis_azimuth_deg; }},
    {"axis_direction", "", "equatorward or poleward", 0,
     [](const R&, const S& s) -> MeasureValue { return std::string(name_of(s.direction)); }},
    {"tilt", "", "anticyclonic or cyclonic", 0,
     [](const R&, const S& s) -> MeasureValue { return std::string(name_of(s.tilt)); }},
    {"cells", "", "grid cells holding the streamer number", 0,
     [](const R&, const S& s) -> MeasureValue { return s.cells; }},
    {"cells_area_km2", "km2", "area of the grid cells holding the streamer number", km2,
     [](const R&, const S& s) -> MeasureValue { return s.cells_area_km2; }},
}};

}  // namespace

// The span refers to the table itself, which lives as long as the program, so callers may keep it;
// its order is the order of the entries above.
std::span<const MeasureColumn> measure_columns() { return columns; }

}  // namespace tonguescan
