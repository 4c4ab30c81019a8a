/*
 * Turns a longitude-latitude grid into fixed-width text, one line for each marked cell. The grid
 * walk picks the cells and works out their coordinates, the line builder joins them to the header
 * texts shared by the run, and the number formatter keeps each column at its width.
 */
#include "driver/cell_list.hpp"

#include <cmath>
#include <cstdio>

namespace tonguescan {

std::string fixed2(float value, int width) {
  char buf[64];
  const int len =
      std::isfinite(value) ? std::snprintf(buf, sizeof buf, "%*.2f", width, static_cast<double>(value)) : -1;
  // snprintf returns the length needed: 12345678 at width 10 needs 11 characters and gives ten
  // asterisks. NaN and infinity arrive here as -1.
  if (len < 0 || len > width) return std::string(static_cast<std::size_t>(width), '*');
  return buf;
}

std::string cell_line(const CellListHeader& h, float lon_deg, float lat_deg) {
  std::string line;
  line.reserve(56);
  for (std::string_view text : {h.year, h.month, h.day, h.hour, h.hem}) {
    line += ' ';
    line += text;
  }
  char level[16];
  // Both bounds print as exactly five characters, the width of the asterisks below.
  if (h.level >= -9999 && h.level <= 99999) {
    std::snprintf(level, sizeof level, "%5d", h.level);
    line += level;
  } else {
    line += "*****";
  }
  line += fixed2(h.threshold, 10);
  line += fixed2(lon_deg, 10);
  line += fixed2(lat_deg, 10);
  line += " tr";
  return line;
}

std::string cell_list_lines(const CellListHeader& h, std::span<const float> grid, int nx, int ny, float spacing_deg) {
  std::string lines;
  for (int i = 1; i <= nx; ++i) {
    for (int j = 1; j <= ny; ++j) {
      const float value =
          grid[static_cast<std::size_t>(j - 1) * static_cast<std::size_t>(nx) + static_cast<std::size_t>(i - 1)];
      if (lroundf(value) == 0) continue;
      float lon = static_cast<float>(i - 1) * spacing_deg - 180.0f;
      // The first column, at -180, is written as 180.
      if (lon < 0.0f) lon = lon + 360.0f;
      const float lat = static_cast<float>(j - 1) * spacing_deg - 90.0f;
      lines += cell_line(h, lon, lat);
      lines += '\n';
    }
  }
  return lines;
}

bool write_cell_list(std::FILE* out, const CellListHeader& h, std::span<const float> grid, int nx, int ny,
                     float spacing_deg) {
  const std::string lines = cell_list_lines(h, grid, nx, ny, spacing_deg);
  return std::fwrite(lines.data(), 1, lines.size(), out) == lines.size();
}

}  // namespace tonguescan
