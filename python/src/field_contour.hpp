#pragma once
// Fields handed over from Python (numpy values on longitude and latitude
// coordinates) laid out as the field reader lays out a file's grid, their
// polar contours as the contour files print them, and whole blocks of
// climatology grids.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "climatology/field_grid.hpp"
#include "extraction/contour_records.hpp"
#include "extraction/lonlat_grid.hpp"
#include "extraction/marching_squares.hpp"
#include "measures/streamer_record.hpp"
#include "python/src/detection.hpp"

namespace tonguescan::python {

// A grid from coordinate values as given (either order), ready for fields.
struct FieldGrid {
  extraction::LonLatGrid grid;
  std::size_t given_nx = 0;  // longitudes as given, a closing column included
  bool lon_descending = false, lat_descending = false;
};

// Throws std::invalid_argument naming "lon" or "lat" for coordinates that
// the field reader would refuse (fewer than two, non-finite, latitudes
// outside -90..90, irregular steps, more than 360 degrees of longitude).
FieldGrid make_field_grid(const std::vector<double>& lon, const std::vector<double>& lat);

// values[j * given_nx + i]: latitude j and longitude i in the given orders;
// NaN is missing. Single-precision fields are widened value by value, as the
// field reader widens a file's floats.
void fill_field(const FieldGrid& g, const double* values, extraction::HorizontalField& out);
void fill_field(const FieldGrid& g, const float* values, extraction::HorizontalField& out);

// The points of the contour around the pole of `hem` as printed in the
// contour files and read back (empty when there is none), resampled at
// spacing_km when given.
std::vector<extraction::PrintedPoint> polar_points(const extraction::HorizontalField& field, double threshold,
                                                   extraction::Hemisphere hem, std::optional<double> spacing_km);

// What a block of climatology runs adds up to.
struct BlockSummary {
  std::size_t runs = 0, without_contour = 0, failed = 0, streamers = 0;
  // How each run went (time, level, hemisphere), as the CF file's
  // status_nh / status_sh hold it: 0 ran, 1 no closed contour, 2 failed.
  std::vector<std::int8_t> status;
  // The streamer table of these runs, as the command's CF file holds it:
  // each streamer's record, in run order, and the run it belongs to (time
  // step within the block, level, hemisphere, all 0-based).
  std::vector<StreamerRecord> table;
  std::vector<std::int32_t> table_t, table_k, table_h;
  // The lines the command notes for these runs (no contour, a run that
  // could not be made, a streamer that marked no cell), said where.
  std::vector<std::string> notes;
};

// What a block's runs are called in its notes: the level values (one per
// level of the block, for the records' level code) and one label per time
// step (a date, or empty).
struct BlockPlaces {
  std::vector<double> levels;
  std::vector<std::string> times;
  PointTest point_test = PointTest::legacy;  // of every run of the block
};

// The nonzero cells of a block's grids: flat index into the dense grids
// (as `out` below) and value, in increasing index order.
struct BlockCells {
  std::vector<std::int64_t> index;
  std::vector<std::int16_t> value;
};

// Climatology grids of a block of fields, each run as the climatology
// command makes it (the polar contour as printed and read back, detected
// and gridded in memory): values[((t * nlevels + k) * nlat + j) * nlon + i];
// out[((t * nlevels + k) * nhems + h) * ny * nx + cell], the program's grid
// rounded to integers; every cell `no_run` where the contour has more
// points than a run holds. With `sparse`, the nonzero cells of those grids
// go there instead and `out` is not used (a few per mille of the cells: a
// cluster's workers send them back without making the dense grids).
// What lies under the streamers (Python's mean_of): variables on the grid
// of `g` given as doubles, values[((t * levels + k) * nlat + j) * nlon + i]
// with levels 1 (a variable without levels serves every level) or the
// block's; for every streamer of every run that completes, one row of
// t, k, h, number, then mean, min and max of each variable
// (climatology/streamer_contents.hpp) over its cells on `grid`.
struct BlockContents {
  const climatology::FieldGridding* grid = nullptr;
  std::vector<const double*> values;
  std::vector<std::size_t> levels;
  std::vector<double> rows;
};

// With `on_field`, the grids are the field's own (its coordinates as given,
// climatology/field_grid.hpp) instead of the program's.
template <typename T>
BlockSummary climatology_block(const FieldGrid& g, const T* values, std::size_t ntimes, std::size_t nlevels,
                               const std::vector<extraction::Hemisphere>& hems, double threshold, double threshold_sh,
                               std::optional<double> spacing_km, Sense sense, std::int16_t no_run,
                               const BlockPlaces& places, std::int16_t* out, BlockCells* sparse = nullptr,
                               const climatology::FieldGridding* on_field = nullptr, BlockContents* contents = nullptr);

}  // namespace tonguescan::python
