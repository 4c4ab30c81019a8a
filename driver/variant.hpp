#pragma once
// What distinguishes the two programs. Each entry point hands the driver its
// own constant; nothing else selects a sense, a band rule or a layout, so a
// program cannot run with the other's.

#include "geometry/inout.hpp"
#include "gridding/streamer_to_grid.hpp"

namespace tonguescan {

struct Variant {
  const char* program;  // used in error reports
  // Contour records: 6 fields (source, hem, level, threshold, lon, lat) or
  // 9 fields (year, month, day, hour, hem, level, threshold, lon, lat).
  bool dated_records;
  // Lines 1 and 2 of fort.10: the whole line in a 200-character field, or
  // the first free-format value in an 80-character field.
  bool whole_line_names;
  int name_width;
  ChordSide chord_side;
  BandRule band_rule;
  float spacing_deg;
  int nx, ny;
  bool writes_data_file;  // else appends a cell list
};

inline constexpr Variant inside_variant{"tonguescan_in",      false, true, 200, ChordSide::inside,
                                        BandRule::open_north, 1.5f,  241,  121, true};

// 720 x 361 at 0.5 degrees covers the globe once, so that the gridding, the
// mirroring of southern contours and the longitude shift of the output meet
// cells that exist.
inline constexpr Variant outside_variant{"tonguescan_out",     true, false, 80,  ChordSide::outside,
                                         BandRule::open_south, 0.5f, 720,   361, false};

}  // namespace tonguescan
