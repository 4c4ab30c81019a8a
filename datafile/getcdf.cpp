/*
 * Reads a variable whole in three steps: the look-up, the attributes, then the data. Each step
 * hands its results to the caller before the next begins, so a later failure still leaves what was
 * learnt. A failed look-up has already closed the file and restored the option word; the later
 * steps do so through fail_and_close, except when the caller's array is too small.
 */
#include "datafile/getcdf.hpp"

#include <algorithm>
#include <array>

#include "datafile/detail/caller_array.hpp"
#include "datafile/detail/nc_call.hpp"
#include "datafile/detail/nc_ops.hpp"
#include "datafile/detail/routine_end.hpp"
#include "datafile/detail/variable_attributes.hpp"
#include "datafile/detail/variable_lookup.hpp"

namespace tonguescan {

namespace {

constexpr detail::LookupMessages messages{
    "ERROR: An error occurred while attempting to read the data file in subroutine getcdf.",
    "ERROR: The selected variable could not be found in the file by getcdf.",
    "ERROR: When calling getcdf, the number of variable dimensions must be less or equal 4.",
};

}  // namespace

void getcdf(int file_id, TextField var_name, int& ndim, float& missing_value, std::span<int, 4> dim_sizes,
            std::span<float, 3> var_min, std::span<float, 3> var_max, std::span<float, 3> stag, std::span<float> data,
            int& ierr) {
  const int saved = nc::get_options();
  nc::set_options(nc::verbose);
  ierr = 0;

  detail::VariableShape shape;
  const bool found = detail::look_up_or_close(file_id, trim_blanks(var_name.view()), saved, messages, shape, ierr);
  // Once inquired, the name is handed back as stored, even for a variable
  // outside the convention.
  if (shape.inquired) var_name.assign(shape.name);
  // Still -1 when the look-up ended before the axes were known; the caller's ndim is then left
  // alone. With more than four axes the true number is handed back.
  if (shape.ndim >= 0) ndim = shape.ndim;
  if (!found) return;
  std::copy_n(shape.sizes.begin(), ndim, dim_sizes.begin());

  const std::array<detail::AxisAttribute, 3> order{{{"stag", stag}, {"min", var_min}, {"max", var_max}}};
  if ((ierr = detail::read_variable_attributes(file_id, shape.var, ndim, order, missing_value)) != 0) {
    return detail::fail_and_close(file_id, saved, messages.read_failure);
  }

  const std::span<const int> counts = std::span(shape.sizes).first(static_cast<std::size_t>(ndim));
  // Tested before the read because get_vara_float would refuse the block with a status that leads
  // to closing the file. Axes of 3, 4, 2 and 5 need 120 values.
  if (block_values(counts) > data.size()) {
    ierr = report_caller_array_too_small("getcdf");
    nc::set_options(saved);
    return;
  }
  // Four entries serve any ndim: the read uses the first ndim of them.
  static constexpr std::array<int, 4> corner{1, 1, 1, 1};
  if ((ierr = nc::get_vara_float(file_id, shape.var, corner, counts, data)) != 0) {
    return detail::fail_and_close(file_id, saved, messages.read_failure);
  }
  nc::set_options(saved);
}

}  // namespace tonguescan
