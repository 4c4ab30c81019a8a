/*
 * Lists the dimensions of a file and chooses one for each axis of a new variable. The table keeps
 * the order of the dimension numbers, entry 0 being dimension 1, and the search depends on this to
 * turn a position back into a number. An axis reuses a dimension whose name begins alike and whose
 * length agrees; otherwise it gets a new one.
 */
#include "datafile/detail/dimension_table.hpp"

#include "datafile/detail/layout.hpp"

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

// Compares the first four characters, the axis part of the name: candidate "dimx_T" with length 10
// takes "dimx_U" if that is 10 long too. The first match wins, and 0 means none.
nc::DimNum find_shared_dimension(const std::vector<DimensionEntry>& table, std::string_view candidate, int length) {
  const std::string_view prefix = candidate.substr(0, 4);
  for (std::size_t k = 0; k < table.size(); ++k) {
    const std::string& name = table[k].name;
    if (name.size() >= prefix.size() && name.compare(0, prefix.size(), prefix) == 0 && table[k].length == length) {
      return nc::DimNum{static_cast<int>(k) + 1};
    }
  }
  return nc::DimNum{0};
}

// Appends one number per axis to dims, x first. On a failure the dimensions already defined stay
// in the file.
int define_axes(int file_id, const std::vector<DimensionEntry>& table, std::string_view var_name, int axes,
                std::span<const int> lengths, std::vector<nc::DimNum>& dims) {
  for (int i = 1; i <= axes; ++i) {
    const auto k = static_cast<std::size_t>(i - 1);
    const std::string candidate = layout::dimension_name(layout::axis_letters[k], var_name);
    nc::DimNum dim = find_shared_dimension(table, candidate, lengths[k]);
    if (dim == nc::DimNum{0}) {
      if (int s = nc::def_dim(file_id, candidate, lengths[k], dim); s != 0) return s;
    }
    dims.push_back(dim);
  }
  return 0;
}

}  // namespace tonguescan
