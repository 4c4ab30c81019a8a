#include "datafile/getcdf.hpp"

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

namespace tonguescan {

namespace {

constexpr int outside_convention = 1;

}  // namespace

void getcdf(int file_id, TextField var_name, int& ndim, float& missing_value, std::span<int, 4> dim_sizes,
            std::span<float, 3> var_min, std::span<float, 3> var_max, std::span<float, 3> stag,
            std::span<float> data, int& ierr) {
  const int saved = nc::get_options();
  nc::set_options(nc::verbose);
  ierr = 0;
  auto fail = [&](std::string_view message, int status) {
    print_message(message);
    nc::set_options(saved);
    nc::close(file_id);
    ierr = status;
  };
  constexpr std::string_view read_failure =
      "ERROR: An error occurred while attempting to read the data file in subroutine getcdf.";

  std::vector<DimensionEntry> table;
  if (int s = read_dimension_table(file_id, table); s != 0) return fail(read_failure, s);

  nc::VarNum var{0};
  if (int s = nc::inq_varid(file_id, trim_blanks(var_name.view()), var); s != 0) {
    return fail("ERROR: The selected variable could not be found in the file by getcdf.", s);
  }
  nc::VarInfo info;
  if (int s = nc::inq_var(file_id, var, info); s != 0) return fail(read_failure, s);
  var_name.assign(info.name);
  if (info.type != nc::Type::float32) return fail(read_failure, outside_convention);
  ndim = static_cast<int>(info.dims.size());
  if (ndim > 4) {
    return fail("ERROR: When calling getcdf, the number of variable dimensions must be less or equal 4.",
                outside_convention);
  }

  std::array<int, 4> sizes{};
  for (int i = 0; i < ndim; ++i) {
    const int k = static_cast<int>(info.dims[static_cast<std::size_t>(i)]);
    // The table lists every dimension, so this only fails if the file
    // changed under us.
    if (k < 1 || static_cast<std::size_t>(k) > table.size()) return fail(read_failure, NC_EBADDIM);
    sizes[static_cast<std::size_t>(i)] = table[static_cast<std::size_t>(k - 1)].length;
  }
  std::copy_n(sizes.begin(), ndim, dim_sizes.begin());

  for (int i = 0; i < std::min(ndim, 3); ++i) {
    const char letter = layout::axis_letters[static_cast<std::size_t>(i)];
    const auto k = static_cast<std::size_t>(i);
    if (int s = nc::get_att_float(file_id, var, layout::axis_attribute(letter, "stag"), stag[k]); s != 0) {
      return fail(read_failure, s);
    }
    if (int s = nc::get_att_float(file_id, var, layout::axis_attribute(letter, "min"), var_min[k]); s != 0) {
      return fail(read_failure, s);
    }
    if (int s = nc::get_att_float(file_id, var, layout::axis_attribute(letter, "max"), var_max[k]); s != 0) {
      return fail(read_failure, s);
    }
  }
  if (int s = nc::get_att_float(file_id, var, layout::missing_data, missing_value); s != 0) {
    return fail(read_failure, s);
  }

  const std::span<const int> counts = std::span(sizes).first(static_cast<std::size_t>(ndim));
  if (block_values(counts) > data.size()) {
    ierr = report_caller_array_too_small("getcdf");
    nc::set_options(saved);
    return;
  }
  static constexpr std::array<int, 4> corner{1, 1, 1, 1};
  if (int s = nc::get_vara_float(file_id, var, corner, counts, data); s != 0) return fail(read_failure, s);
  nc::set_options(saved);
}

}  // namespace tonguescan
