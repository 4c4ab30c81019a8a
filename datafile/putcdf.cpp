/*
 * Adds one float variable to an open data file and fills it in the same call. putcdf takes over
 * the option word, turns away arguments it can reject before the file is changed, and leaves the
 * rest to define_and_write. The first failing status found there, or 0, goes to finish_definition
 * together with the saved option word and the message for a failure. Inside define_and_write the
 * order matters: definitions stand between redef and enddef, and the values can only be written
 * after enddef.
 */
#include "datafile/putcdf.hpp"

#include <netcdf.h>

#include <algorithm>
#include <array>
#include <vector>

#include "datafile/detail/caller_array.hpp"
#include "datafile/detail/dimension_table.hpp"
#include "datafile/detail/nc_call.hpp"
#include "datafile/detail/nc_ops.hpp"
#include "datafile/detail/routine_end.hpp"
#include "datafile/detail/variable_attributes.hpp"
#include "datafile/status.hpp"
#include "datafile/text_field.hpp"

namespace tonguescan {

namespace {

// Defines the variable and writes it; the first failing status.
int define_and_write(int file_id, std::string_view name, int ndim, float missing_value,
                     std::span<const int, 4> dim_sizes, std::span<const float, 3> var_min,
                     std::span<const float, 3> var_max, std::span<const float, 3> stag, std::span<const float> data) {
  std::vector<DimensionEntry> table;
  // A file that cannot be inquired has, as far as sharing goes, no dimensions.
  read_dimension_table(file_id, table);

  if (int s = nc::redef(file_id); s != 0) return s;
  std::vector<nc::DimNum> dims;
  if (int s = define_axes(file_id, table, name, ndim, dim_sizes, dims); s != 0) return s;
  nc::VarNum var{0};
  // A negative ndim must not get past this point: the cast to size_t further down would turn -1
  // into a huge count for first().
  if (ndim < 0) return nc::refuse(nc::Op::def_var, name, NC_EINVAL);
  if (int s = nc::def_var(file_id, name, nc::Type::float32, dims, var); s != 0) return s;
  const std::array<detail::AxisAttributeValue, 3> order{{{"stag", stag}, {"min", var_min}, {"max", var_max}}};
  // The attribute spans hold three entries, so ndim 4 is cut to 3 and the fourth axis gets no
  // attributes.
  if (int s = detail::write_variable_attributes(file_id, var, std::min(ndim, 3), order, missing_value); s != 0) {
    return s;
  }
  if (int s = nc::enddef(file_id); s != 0) return s;

  // Indices count from 1, so the block starts at the first value of each axis and covers dim_sizes
  // in full.
  static constexpr std::array<int, 4> corner{1, 1, 1, 1};
  return nc::put_vara_float(file_id, var, corner, dim_sizes.first(static_cast<std::size_t>(ndim)), data);
}

}  // namespace

void putcdf(int file_id, std::string_view var_name, int ndim, float missing_value, std::span<const int, 4> dim_sizes,
            std::span<const float, 3> var_min, std::span<const float, 3> var_max, std::span<const float, 3> stag,
            std::span<const float> data, int& ierr) {
  const int saved = nc::get_options();
  // Without the fatal bit a failed call returns its status, so the routine can still end through
  // its own failure path.
  nc::set_options(nc::verbose);
  ierr = 0;
  if (ndim > 4) {
    ierr = status::putcdf_too_many_axes;
    return detail::fail_and_close(
        file_id, saved, "ERROR: When calling putcdf, the number of variable dimensions must be less or equal 4.");
  }
  // A scalar (ndim 0) needs one value, like any block of no axes.
  if (ndim >= 0 && block_values(dim_sizes.first(static_cast<std::size_t>(ndim))) > data.size()) {
    // With ndim 3 and sizes 10, 20, 5 the data must hold 1000 values; 999 end up here. Nothing has
    // been defined yet, so only the option word needs putting back.
    ierr = report_caller_array_too_small("putcdf");
    nc::set_options(saved);
    return;
  }

  const int status =
      define_and_write(file_id, trim_blanks(var_name), ndim, missing_value, dim_sizes, var_min, var_max, stag, data);
  detail::finish_definition(file_id, saved, status,
                            "ERROR: An error occurred while attempting to write the data file in subroutine putcdf.",
                            ierr);
}

}  // namespace tonguescan
