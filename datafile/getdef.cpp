/*
 * Looks up a variable and hands back its axis lengths and attributes without reading its data. The
 * look-up fills a local shape, from which the caller's values are copied; the attributes then go
 * straight into the caller's spans. The option word is saved first because both failure paths need
 * it to put back before they close the file.
 */
#include "datafile/getdef.hpp"

#include <algorithm>
#include <array>

#include "datafile/detail/nc_call.hpp"
#include "datafile/detail/nc_ops.hpp"
#include "datafile/detail/routine_end.hpp"
#include "datafile/detail/variable_attributes.hpp"
#include "datafile/detail/variable_lookup.hpp"
#include "datafile/text_field.hpp"

namespace tonguescan {

namespace {

constexpr detail::LookupMessages messages{
    "*ERROR*: An error occurred while attempting to read the data file in subroutine getcdf.",
    "*ERROR*: The selected variable could not be found in the file by getcdf.",
    "*ERROR*: When calling getcdf, the number of variable dimensions must be less or equal 4.",
};

}  // namespace

void getdef(int file_id, std::string_view var_name, int& ndim, float& missing_value, std::span<int, 4> dim_sizes,
            std::span<float, 4> var_min, std::span<float, 4> var_max, std::span<float, 4> stag, int& ierr) {
  const int saved = nc::get_options();
  nc::set_options(nc::verbose);
  ierr = 0;

  detail::VariableShape shape;
  const bool found = detail::look_up_or_close(file_id, trim_blanks(var_name), saved, messages, shape, ierr);
  if (shape.ndim >= 0) ndim = shape.ndim;
  if (!found) return;
  // Reached only after a successful look-up, so ndim is at most 4 and the copy stays within both
  // arrays. A variable without axes copies nothing.
  std::copy_n(shape.sizes.begin(), ndim, dim_sizes.begin());

  const std::array<detail::AxisAttribute, 3> order{{{"min", var_min}, {"max", var_max}, {"stag", stag}}};
  if ((ierr = detail::read_variable_attributes(file_id, shape.var, ndim, order, missing_value)) != 0) {
    return detail::fail_and_close(file_id, saved, messages.read_failure);
  }
  nc::set_options(saved);
}

}  // namespace tonguescan
