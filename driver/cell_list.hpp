#pragma once
// The cell list of tonguescan_out: one 55-character line per marked cell.

#include <cstdio>
#include <span>
#include <string>
#include <string_view>

namespace tonguescan {

// What every line of one run repeats: the date and threshold of the first
// selected record, the hemisphere code and level of the run parameters.
struct CellListHeader {
  std::string_view year;   // 4 characters as read
  std::string_view month;  // 2
  std::string_view day;    // 2
  std::string_view hour;   // 2
  std::string_view hem;    // 2
  int level;
  float threshold;
};

// Fixed point with two decimals right-aligned in `width`, rounded as printf
// rounds the exact binary value (an exact half, such as 0.125, to even);
// width asterisks when it does not fit.
std::string fixed2(float value, int width);

// One line, 55 characters, without the line end.
std::string cell_line(const CellListHeader& h, float lon_deg, float lat_deg);

// The lines of every cell whose value rounds to a non-zero integer, each
// with its line end, in the order of write_cell_list.
std::string cell_list_lines(const CellListHeader& h, std::span<const float> grid, int nx, int ny, float spacing_deg);

// Appends a line for every cell whose value rounds to a non-zero integer,
// column by column (west to east), south to north within a column. Cell (i, j)
// lies at (i - 1) * spacing - 180 (plus 360 when negative) and (j - 1) * spacing - 90.
// Returns false when a write failed.
bool write_cell_list(std::FILE* out, const CellListHeader& h, std::span<const float> grid, int nx, int ny,
                     float spacing_deg);

}  // namespace tonguescan
