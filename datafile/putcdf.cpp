#include "datafile/putcdf.hpp"

#include <netcdf.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "datafile/caller_array.hpp"
#include "datafile/dimension_table.hpp"
#include "datafile/layout.hpp"
#include "datafile/message.hpp"
#include "datafile/nc_call.hpp"
#include "datafile/nc_ops.hpp"
#include "datafile/text_field.hpp"

namespace tonguescan {

namespace {

constexpr int too_many_axes = 1;

// Defines the variable and writes it; the first failing status.
int define_and_write(int file_id, std::string_view name, int ndim, float missing_value,
                     std::span<const int, 4> dim_sizes, std::span<const float, 3> var_min,
                     std::span<const float, 3> var_max, std::span<const float, 3> stag,
                     std::span<const float> data) {
  std::vector<DimensionEntry> table;
  // A file that cannot be inquired has, as far as sharing goes, no dimensions.
  read_dimension_table(file_id, table);

  if (int s = nc::redef(file_id); s != 0) return s;
  std::vector<nc::DimNum> dims;
  for (int i = 0; i < ndim; ++i) {
    const char letter = layout::axis_letters[static_cast<std::size_t>(i)];
    const int length = dim_sizes[static_cast<std::size_t>(i)];
    const std::string candidate = layout::dimension_name(letter, name);
    nc::DimNum dim = find_shared_dimension(table, candidate, length);
    if (dim == nc::DimNum{0}) {
      if (int s = nc::def_dim(file_id, candidate, length, dim); s != 0) return s;
    }
    dims.push_back(dim);
  }
  nc::VarNum var{0};
  if (ndim < 0) return nc::refuse(nc::Op::def_var, name, NC_EINVAL);
  if (int s = nc::def_var(file_id, name, nc::Type::float32, dims, var); s != 0) return s;
  for (int i = 0; i < std::min(ndim, 3); ++i) {
    const char letter = layout::axis_letters[static_cast<std::size_t>(i)];
    const auto k = static_cast<std::size_t>(i);
    if (int s = nc::put_att_float(file_id, var, layout::axis_attribute(letter, "stag"), stag[k]); s != 0)
      return s;
    if (int s = nc::put_att_float(file_id, var, layout::axis_attribute(letter, "min"), var_min[k]); s != 0)
      return s;
    if (int s = nc::put_att_float(file_id, var, layout::axis_attribute(letter, "max"), var_max[k]); s != 0)
      return s;
  }
  if (int s = nc::put_att_float(file_id, var, layout::missing_data, missing_value); s != 0) return s;
  if (int s = nc::enddef(file_id); s != 0) return s;

  static constexpr std::array<int, 4> corner{1, 1, 1, 1};
  return nc::put_vara_float(file_id, var, corner, dim_sizes.first(static_cast<std::size_t>(ndim)), data);
}

}  // namespace

void putcdf(int file_id, std::string_view var_name, int ndim, float missing_value,
            std::span<const int, 4> dim_sizes, std::span<const float, 3> var_min,
            std::span<const float, 3> var_max, std::span<const float, 3> stag, std::span<const float> data,
            int& ierr) {
  const int saved = nc::get_options();
  nc::set_options(nc::verbose);
  ierr = 0;
  if (ndim > 4) {
    ierr = too_many_axes;
    print_message("ERROR: When calling putcdf, the number of variable dimensions must be less or equal 4.");
    nc::set_options(saved);
    nc::close(file_id);
    return;
  }
  // A scalar (ndim 0) needs one value, like any block of no axes.
  if (ndim >= 0 && block_values(dim_sizes.first(static_cast<std::size_t>(ndim))) > data.size()) {
    ierr = report_caller_array_too_small("putcdf");
    nc::set_options(saved);
    return;
  }

  const int status = define_and_write(file_id, trim_blanks(var_name), ndim, missing_value, dim_sizes, var_min,
                                      var_max, stag, data);
  if (status != 0) {
    print_message("ERROR: An error occurred while attempting to write the data file in subroutine putcdf.");
    nc::set_options(saved);
    nc::close(file_id);
    ierr = status;
    return;
  }
  ierr = nc::sync(file_id);
  nc::set_options(saved);
}

}  // namespace tonguescan
