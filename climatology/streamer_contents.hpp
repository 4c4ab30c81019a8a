#pragma once
// What lies under the streamers: for each streamer of a run, the
// area-weighted mean, the minimum and the maximum of other variables of the
// field's file over the cells of the field's grid that the streamer marks.
//
// A cell stands for the box between the midpoints to its neighbouring
// latitudes and longitudes (half a step beyond the first and last row,
// latitudes clipped at -90 and 90); on a regular grid its area is
// proportional to sin(upper latitude) - sin(lower latitude). A place the
// grid holds twice (a repeated closing column) counts once for each
// streamer that marks it. Missing values are skipped; a streamer without a
// valid cell gets NaN (an empty field).

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "climatology/field_grid.hpp"
#include "extraction/lonlat_grid.hpp"

namespace tonguescan::climatology {

// The columns for variables VAR...: VAR_mean, VAR_min, VAR_max each.
std::vector<std::string> contents_columns(std::span<const std::string> variables);

// cells: the run's numbers on `g` (FieldGridding::grid). fields: one
// horizontal field per variable, as the field reader reads the file's
// variable on the same grid. Returns, for streamers 1..highest, the values
// of contents_columns in order.
std::vector<std::vector<double>> streamer_contents(const FieldGridding& g, std::span<const std::int16_t> cells,
                                                   int highest, std::span<const extraction::HorizontalField> fields);

}  // namespace tonguescan::climatology
