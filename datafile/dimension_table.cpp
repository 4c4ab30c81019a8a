#include "datafile/dimension_table.hpp"

namespace tonguescan {

int read_dimension_table(int file_id, std::vector<DimensionEntry>& table) {
  table.clear();
  int ndims = 0, nvars = 0, ngatts = 0;
  nc::DimNum unlimited{};
  if (int status = nc::inq(file_id, ndims, nvars, ngatts, unlimited); status != 0) return status;
  table.reserve(static_cast<std::size_t>(ndims));
  for (int k = 1; k <= ndims; ++k) {
    DimensionEntry entry;
    if (int status = nc::inq_dim(file_id, nc::DimNum{k}, entry.name, entry.length); status != 0) return status;
    table.push_back(std::move(entry));
  }
  return 0;
}

}  // namespace tonguescan
