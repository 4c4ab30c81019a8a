/*
 * Turns longitude and latitude arrays into a grid, and blocks of numpy values on it into streamer
 * grids, tables and notes. make_field_grid checks the axes, puts both in ascending order and
 * records how the given order differed; fill_field uses that record to read values in their
 * original layout. climatology_block goes through time, level and hemisphere in that order,
 * drawing a contour with polar_points and running the detection on it. Results are addressed by
 * position in that order, so the loops and the index formulas must change together. A thread's Run
 * and its field buffer are reused from block to block, and each is refilled before it is read.
 */
#include "python/src/field_contour.hpp"

#include <algorithm>
#include <cmath>
#include <memory>
#include <span>
#include <stdexcept>

#include "climatology/in_memory_detection.hpp"
#include "climatology/streamer_contents.hpp"
#include "driver/detected_contour.hpp"
#include "driver/run.hpp"
#include "driver/variant.hpp"
#include "extraction/extract.hpp"
#include "extraction/field_reader.hpp"
#include "extraction/resample.hpp"
#include "extraction/selection.hpp"
#include "measures/measure_run.hpp"

namespace tonguescan::python {

namespace {

// The field reader's rules for a file's axes, so that a field from xarray is
// contoured on the grid the climatology command sees for the same file.
// Relative tolerance on the steps of a regular axis (as the reader's).
constexpr double regular_step_tolerance = 1e-3;

// Compares every step with the mean step taken from the two ends, so a descending axis passes as
// well. For 0, 1, 2.0005 the mean is 1.00025 and both steps are off by 0.00025, within the allowed
// 0.001. A NaN inside the axis would pass, since comparisons with it are false, so finiteness has
// to be checked beforehand.
bool regular(const std::vector<double>& v) {
  if (v.size() < 2) return false;
  const double step = (v.back() - v.front()) / static_cast<double>(v.size() - 1);
  if (step == 0.0 || !std::isfinite(step)) return false;
  for (std::size_t k = 0; k + 1 < v.size(); ++k) {
    if (std::fabs((v[k + 1] - v[k]) - step) > regular_step_tolerance * std::fabs(step)) return false;
  }
  return true;
}

[[noreturn]] void refuse(const std::string& what) { throw std::invalid_argument(what); }

}  // namespace

FieldGrid make_field_grid(const std::vector<double>& lon_given, const std::vector<double>& lat_given) {
  if (lon_given.size() < 2) refuse("lon: the grid needs at least two longitudes");
  if (lat_given.size() < 2) refuse("lat: the grid needs at least two latitudes");
  for (double v : lon_given) {
    if (!std::isfinite(v)) refuse("lon: coordinate holds a non-finite value");
  }
  for (double v : lat_given) {
    if (!std::isfinite(v) || v < -90.0 || v > 90.0) refuse("lat: coordinate holds a value outside -90..90");
  }
  // The closing column, if there is one, still counts towards this limit.
  if (lon_given.size() * lat_given.size() > extraction::max_field_cells)
    refuse("a grid of " + std::to_string(lon_given.size()) + " x " + std::to_string(lat_given.size()) +
           " cells is larger than the " + std::to_string(extraction::max_field_cells) + " a field may have");
  if (!regular(lon_given)) refuse("lon: longitudes are not a regular grid");
  if (!regular(lat_given)) refuse("lat: latitudes are not a regular grid");
  FieldGrid g;
  std::vector<double> lon = lon_given, lat = lat_given;
  // Taken before a closing column is dropped: this stays the row length of the caller's arrays,
  // which grid.nx() may fall short of by one.
  g.given_nx = lon.size();
  g.lon_descending = lon.back() < lon.front();
  if (g.lon_descending) std::reverse(lon.begin(), lon.end());
  g.lat_descending = lat.back() < lat.front();
  if (g.lat_descending) std::reverse(lat.begin(), lat.end());
  // Positive from here on, as the axis is now ascending; the tolerances below rely on that.
  const double step = (lon.back() - lon.front()) / static_cast<double>(lon.size() - 1);
  // Counts one step beyond the last column. For 0, 1, ..., 359 the ends are 359 apart but the span
  // is 360, so the grid is periodic; 0, 1, ..., 90 gives 91 and is not.
  const double span = step * static_cast<double>(lon.size());
  if (step * static_cast<double>(lon.size() - 1) > 360.0 + regular_step_tolerance * step) {
    refuse("lon: longitudes span more than 360 degrees");
  }
  // For 0, 1, ..., 360 the ends are a full circle apart: the 361st column goes and 360 remain.
  // Keeping it would hold the same meridian twice in a periodic grid.
  if (std::fabs(lon.back() - lon.front() - 360.0) <= regular_step_tolerance * step) {
    lon.pop_back();  // the first column repeated at lon0 + 360
    g.grid.periodic = true;
  } else {
    g.grid.periodic = std::fabs(span - 360.0) <= regular_step_tolerance * step;
  }
  g.grid.lon = std::move(lon);
  g.grid.lat = std::move(lat);
  return g;
}

namespace {

// Copies one field into ascending order. The output keeps the address of g.grid, so g must stay in
// place for as long as the output is used.
template <typename T>
void fill_field_from(const FieldGrid& g, const T* values, extraction::HorizontalField& out) {
  const std::size_t nx = g.grid.nx(), ny = g.grid.ny();
  out.grid = &g.grid;
  out.values.resize(nx * ny);
  for (std::size_t j = 0; j < ny; ++j) {
    const std::size_t fj = g.lat_descending ? ny - 1 - j : j;
    for (std::size_t i = 0; i < nx; ++i) {
      // Counting back from given_nx, not nx, skips the right column when a closing one was
      // dropped. Given 360, 359, ..., 0, column i = 0 reads index 360 (longitude 0) and i = 359
      // reads index 1 (longitude 359); index 0, the repeat, is never read.
      const std::size_t fi = g.lon_descending ? g.given_nx - 1 - i : i;
      out.values[j * nx + i] = static_cast<double>(values[fj * g.given_nx + fi]);
    }
  }
}

// A run is tens of megabytes; each thread keeps one for all its blocks, as
// the command keeps one per worker.
Run& thread_run() {
  thread_local std::unique_ptr<Run> run;
  if (!run) run = std::make_unique<Run>();
  return *run;
}

// Indexes both lists unchecked: places.times needs an entry for each time step even when the
// labels are empty, and an empty one only leaves out the " at" part.
std::string place(const BlockPlaces& places, std::size_t t, std::size_t k, extraction::Hemisphere hem) {
  std::string where =
      std::string(extraction::hem_code(hem)) + " level " + std::to_string(extraction::level_code(places.levels[k]));
  if (!places.times[t].empty()) where += " at " + places.times[t];
  return where;
}

}  // namespace

// climatology_block picks between the two overloads by the type of its values; the variables in
// BlockContents are doubles and come here.
void fill_field(const FieldGrid& g, const double* values, extraction::HorizontalField& out) {
  fill_field_from(g, values, out);
}

void fill_field(const FieldGrid& g, const float* values, extraction::HorizontalField& out) {
  fill_field_from(g, values, out);
}

std::vector<extraction::PrintedPoint> polar_points(const extraction::HorizontalField& field, double threshold,
                                                   extraction::Hemisphere hem, std::optional<double> spacing_km) {
  // No contour gives an empty list rather than an error. Too many points is reported by an
  // exception, which climatology_block turns into a failed run.
  auto line = extraction::polar_contour(field, threshold, hem);
  if (!line) return {};
  if (spacing_km) *line = extraction::resample_closed(*line, *spacing_km, max_points);
  return extraction::printed_contour(*line);
}

template <typename T>
BlockSummary climatology_block(const FieldGrid& g, const T* values, std::size_t ntimes, std::size_t nlevels,
                               const std::vector<extraction::Hemisphere>& hems, double threshold_nh,
                               double threshold_sh, std::optional<double> spacing_km, Sense sense, std::int16_t no_run,
                               const BlockPlaces& places, std::int16_t* out, BlockCells* sparse,
                               const climatology::FieldGridding* on_field, BlockContents* contents) {
  const Variant& v = variant_of(sense);
  const GridShape shape = grid_shape(sense);
  const std::size_t cells = on_field != nullptr
                                ? on_field->nx() * on_field->ny()
                                : static_cast<std::size_t>(shape.nx) * static_cast<std::size_t>(shape.ny);
  std::vector<std::int16_t> field_cells;
  // The distance between fields in the caller's array, closing column included: 361 x 181 given
  // values make 65341, although the grid keeps only 360 columns.
  const std::size_t field_size = g.given_nx * g.grid.ny();
  std::vector<extraction::HorizontalField> under(contents != nullptr ? contents->values.size() : 0);
  BlockSummary summary;
  // Kept by the thread from one block to the next, as its run is: a block
  // of one time step would otherwise fault a whole field in again.
  thread_local extraction::HorizontalField field;
  Run& run = thread_run();
  for (std::size_t t = 0; t < ntimes; ++t) {
    for (std::size_t k = 0; k < nlevels; ++k) {
      // Filled once per time and level, and shared by the hemispheres below.
      fill_field(g, values + (t * nlevels + k) * field_size, field);
      for (std::size_t h = 0; h < hems.size(); ++h) {
        ++summary.runs;
        // With 2 levels and 2 hemispheres, t = 1, k = 0, h = 1 is run (1 * 2 + 0) * 2 + 1 = 5, so
        // its cells start at 5 * cells.
        const std::size_t first_cell = ((t * nlevels + k) * hems.size() + h) * cells;
        // Sparse: the run's cells, rounded, kept where nonzero.
        auto keep = [&](std::size_t cell, std::int16_t value) {
          if (value == 0) return;
          sparse->index.push_back(static_cast<std::int64_t>(first_cell + cell));
          sparse->value.push_back(value);
        };
        // The run of the command: its contour records, then the detection
        // of the programs on exactly the floats they would read.
        summary.status.push_back(0);
        // Made afresh for each run, so no points or refusal carry over from the run before.
        extraction::ExtractedContour c;
        c.header.hem_code = extraction::hem_code(hems[h]);
        c.header.level = extraction::level_code(places.levels[k]);
        // Extraction uses the threshold in double precision; the header and the note hold it as a
        // float.
        const double threshold = hems[h] == extraction::Hemisphere::south ? threshold_sh : threshold_nh;
        c.header.threshold = static_cast<float>(threshold);
        try {
          c.points = polar_points(field, threshold, hems[h], spacing_km);
        } catch (const extraction::TooManyPoints& e) {
          c.points_refused = e.points;  // a failed run, as the command makes it
        }
        // A refused contour has no points either; points_refused keeps it from being counted here
        // as a run without a contour.
        if (c.points.empty() && c.points_refused == 0.0) {
          // As the command: the run goes on with no point and finds nothing.
          ++summary.without_contour;
          summary.status.back() = 1;
          summary.notes.push_back(place(places, t, k, hems[h]) + ": " +
                                  extraction::no_closed_contour(c.header.threshold, hems[h]));
        }
        try {
          std::string gridding;
          // Set for every run because the thread's Run outlives the block and would keep an
          // earlier block's choice.
          run.point_test = places.point_test;
          // Comes before the gridding, counting and measuring below, which all take their results
          // from this run.
          std::span<const float> grid = climatology::detect_in_memory(v, c, run, &gridding);
          // Makes one note per line ended by a newline; text after the last newline would be left
          // out.
          for (std::size_t a = 0, b; (b = gridding.find('\n', a)) != std::string::npos; a = b + 1)
            summary.notes.push_back(place(places, t, k, hems[h]) + ":" + gridding.substr(a, b - a));
          if (on_field != nullptr) {
            on_field->grid(v, run, field_cells);
            if (sparse) {
              for (std::size_t cell = 0; cell < cells; ++cell) keep(cell, field_cells[cell]);
            } else {
              std::copy(field_cells.begin(), field_cells.end(), out + first_cell);
            }
          } else if (sparse) {
            for (std::size_t cell = 0; cell < cells; ++cell)
              keep(cell, static_cast<std::int16_t>(std::lroundf(grid[cell])));
          } else {
            for (std::size_t cell = 0; cell < cells; ++cell)
              out[first_cell + cell] = static_cast<std::int16_t>(std::lroundf(grid[cell]));
          }
          const int highest = streamer_count(run);
          summary.streamers += static_cast<std::size_t>(highest);
          if (highest > 0) {
            // Measured here, on the thread of the run, as the command's
            // workers measure theirs.
            for (StreamerRecord& r : measure_run(v, run).streamers) {
              // The four table vectors grow together, so one index gives a record and its run.
              summary.table.push_back(std::move(r));
              summary.table_t.push_back(static_cast<std::int32_t>(t));
              summary.table_k.push_back(static_cast<std::int32_t>(k));
              summary.table_h.push_back(static_cast<std::int32_t>(h));
            }
          }
          if (contents != nullptr && highest > 0) {
            // With on_field, field_cells was filled above and is used again, so contents->grid
            // must then describe the same cells.
            if (on_field == nullptr) contents->grid->grid(v, run, field_cells);
            for (std::size_t u = 0; u < under.size(); ++u) {
              // A variable with one level advances by time only: t = 3, k = 2 reads its field 3,
              // while one with 4 levels reads field 3 * 4 + 2 = 14.
              const std::size_t level = contents->levels[u] == 1 ? 0 : k;
              fill_field(g, contents->values[u] + (t * contents->levels[u] + level) * field_size, under[u]);
            }
            const auto found = climatology::streamer_contents(*contents->grid, field_cells, highest, under);
            for (std::size_t s = 0; s < found.size(); ++s) {
              // Streamers are numbered from 1, hence s + 1. Rows lie end to end in one flat
              // vector, so readers need the row width to split them.
              for (double x :
                   {static_cast<double>(t), static_cast<double>(k), static_cast<double>(h), static_cast<double>(s + 1)})
                contents->rows.push_back(x);
              contents->rows.insert(contents->rows.end(), found[s].begin(), found[s].end());
            }
          }
        } catch (const climatology::ContourTooLong& e) {
          // Only this exception is absorbed, and the block goes on with the next run; others leave
          // the function and the summary is lost. In sparse form a failed run adds an entry for
          // every cell, unless no_run is 0, which keep drops.
          ++summary.failed;
          summary.status.back() = 2;
          summary.notes.push_back(place(places, t, k, hems[h]) + ": " + e.what());
          if (sparse) {
            for (std::size_t cell = 0; cell < cells; ++cell) keep(cell, no_run);
          } else {
            std::fill(out + first_cell, out + first_cell + cells, no_run);
          }
        }
      }
    }
  }
  return summary;
}

// The template's body is in this source file, so callers elsewhere can link only to the types
// instantiated here; another value type needs its own line, and a fill_field overload.
template BlockSummary climatology_block<double>(const FieldGrid&, const double*, std::size_t, std::size_t,
                                                const std::vector<extraction::Hemisphere>&, double, double,
                                                std::optional<double>, Sense, std::int16_t, const BlockPlaces&,
                                                std::int16_t*, BlockCells*, const climatology::FieldGridding*,
                                                BlockContents*);
template BlockSummary climatology_block<float>(const FieldGrid&, const float*, std::size_t, std::size_t,
                                               const std::vector<extraction::Hemisphere>&, double, double,
                                               std::optional<double>, Sense, std::int16_t, const BlockPlaces&,
                                               std::int16_t*, BlockCells*, const climatology::FieldGridding*,
                                               BlockContents*);

}  // namespace tonguescan::python
