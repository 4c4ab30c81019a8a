/*
 * Defines a float variable with its axes and attributes in an open data file, leaving its values
 * to be written later. putdef sets the option word, rejects more than four axes and passes the
 * status of define to finish_definition. define works between redef and enddef: it sets up at most
 * three spatial axes, adds the time axis for a variable of four, then defines the variable and its
 * attributes. The first failing status among the checked steps ends the sequence.
 */
#include "datafile/putdef.hpp"

#include <netcdf.h>

#include <algorithm>
#include <array>
#include <vector>

#include "datafile/detail/dimension_table.hpp"
#include "datafile/detail/layout.hpp"
#include "datafile/detail/nc_call.hpp"
#include "datafile/detail/nc_ops.hpp"
#include "datafile/detail/routine_end.hpp"
#include "datafile/detail/variable_attributes.hpp"
#include "datafile/status.hpp"
#include "datafile/text_field.hpp"

namespace tonguescan {

namespace {

// Steps between entering and leaving define mode; the first failing status.
int define(int file_id, std::string_view name, int ndim, float missing_value, std::span<const int, 4> dim_sizes,
           std::span<const float, 4> var_min, std::span<const float, 4> var_max, std::span<const float, 4> stag) {
  // An unreadable file gives an empty table; the redefinition then fails.
  std::vector<DimensionEntry> table;
  read_dimension_table(file_id, table);

  if (int s = nc::redef(file_id); s != 0) return s;

  // Time is handled separately below, so ndim 4 gives 3 here; a negative ndim gives 0, and no axis
  // is made before it is refused.
  const int spatial = std::clamp(ndim, 0, 3);
  std::vector<nc::DimNum> dims;
  if (int s = define_axes(file_id, table, name, spatial, dim_sizes, dims); s != 0) return s;

  if (ndim == 4) {
    // Only whether the file already holds more than three dimensions decides
    // between finding and making the time axis. Neither outcome is checked
    // here: without a time dimension the variable definition fails.
    nc::DimNum time_dim{0};
    nc::VarNum time_var{0};
    // In an empty file the first variable with four axes sees 0 entries and creates the time axis.
    // With three new spatial axes the file then holds 4 dimensions, so the next such variable
    // looks the time axis up.
    if (table.size() > 3) {
      nc::inq_dimid(file_id, layout::time_name, time_dim);
      nc::inq_varid(file_id, layout::time_name, time_var);
    } else if (nc::def_dim(file_id, layout::time_name, nc::unlimited, time_dim) == 0) {
      const nc::DimNum time_axis[] = {time_dim};
      // The variable shares its dimension's name and holds one float per time index; putdat
      // searches and extends these values.
      nc::def_var(file_id, layout::time_name, nc::Type::float32, time_axis, time_var);
    }
    // Time has to come last, because putdat passes the time index as the fourth start position.
    dims.push_back(time_dim);
  }

  nc::VarNum var{0};
  // Without this check a negative ndim would reach def_var with no axes and define a scalar.
  if (ndim < 0) return nc::refuse(nc::Op::def_var, name, NC_EINVAL);
  if (int s = nc::def_var(file_id, name, nc::Type::float32, dims, var); s != 0) return s;

  const std::array<detail::AxisAttributeValue, 3> order{{{"min", var_min}, {"max", var_max}, {"stag", stag}}};
  // Passing spatial rather than ndim keeps the time axis without attributes, although the spans
  // carry a fourth entry.
  if (int s = detail::write_variable_attributes(file_id, var, spatial, order, missing_value); s != 0) return s;
  return nc::enddef(file_id);
}

}  // namespace

void putdef(int file_id, std::string_view var_name, int ndim, float missing_value, std::span<const int, 4> dim_sizes,
            std::span<const float, 4> var_min, std::span<const float, 4> var_max, std::span<const float, 4> stag,
            int& ierr) {
  const int saved = nc::get_options();
  // Leaving out the fatal bit lets failed calls return, so that the saved word can be restored on
  // each way out.
  nc::set_options(nc::verbose);
  ierr = 0;

  if (ndim > 4) {
    ierr = status::putdef_too_many_axes;
    return detail::fail_and_close(
        file_id, saved, "*ERROR*: When calling putcdf, the number of variable dimensions must be less or equal 4.");
  }

  const int status = define(file_id, trim_blanks(var_name), ndim, missing_value, dim_sizes, var_min, var_max, stag);
  detail::finish_definition(file_id, saved, status,
                            "*ERROR*: An error occurred while attempting to write the data file in subroutine putcdf.",
                            ierr);
}

}  // namespace tonguescan
