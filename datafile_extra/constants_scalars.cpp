/*
 * Reads a list of named single values in two passes, with one template body serving both float and
 * int outputs. The two public overloads differ only in the netCDF read function they pass in, and
 * a name belongs to the output at the same position.
 */
#include "datafile_extra/detail/constants_scalars.hpp"

#include <array>
#include <vector>

#include "datafile/detail/nc_ops.hpp"

namespace tonguescan::detail {

namespace {

template <class T, class Read>
int read_all(int file_id, std::span<const std::string_view> names, std::span<T* const> outputs, Read read) {
  std::vector<nc::VarNum> vars(names.size());
  for (std::size_t k = 0; k < names.size(); ++k) {
    if (int s = nc::inq_varid(file_id, names[k], vars[k]); s != 0) return s;
  }
  static constexpr std::array<int, 1> first{1};
  // Stops at the shorter of the two lists; a name without an output has still been looked up above
  // and can still fail the call.
  for (std::size_t k = 0; k < names.size() && k < outputs.size(); ++k) {
    if (int s = read(file_id, vars[k], first, *outputs[k]); s != 0) return s;
  }
  return 0;
}

}  // namespace

int read_scalars(int file_id, std::span<const std::string_view> names, std::span<float* const> outputs) {
  return read_all(file_id, names, outputs, nc::get_var1_float);
}

int read_scalars(int file_id, std::span<const std::string_view> names, std::span<int* const> outputs) {
  return read_all(file_id, names, outputs, nc::get_var1_int);
}

}  // namespace tonguescan::detail
