#include "datafile/getdef.hpp"

#include <netcdf.h>

#include <algorithm>
#include <vector>

#include "datafile/dimension_table.hpp"
#include "datafile/layout.hpp"
#include "datafile/message.hpp"
#include "datafile/nc_call.hpp"
#include "datafile/nc_ops.hpp"
#include "datafile/text_field.hpp"

namespace tonguescan {

namespace {

constexpr int wrong_variable = 1;

enum class Outcome { ok, read_failed, not_found, too_many_axes };

Outcome inquire(int file_id, std::string_view name, int& ndim, float& missing_value, std::span<int, 4> dim_sizes,
                std::span<float, 4> var_min, std::span<float, 4> var_max, std::span<float, 4> stag, int& ierr) {
  std::vector<DimensionEntry> table;
  if ((ierr = read_dimension_table(file_id, table)) != 0) return Outcome::read_failed;

  nc::VarNum var{0};
  if ((ierr = nc::inq_varid(file_id, name, var)) != 0) return Outcome::not_found;

  nc::VarInfo info;
  if ((ierr = nc::inq_var(file_id, var, info)) != 0) return Outcome::read_failed;
  if (info.type != nc::Type::float32) {
    ierr = wrong_variable;
    return Outcome::read_failed;
  }
  ndim = static_cast<int>(info.dims.size());
  if (ndim > 4) {
    ierr = wrong_variable;
    return Outcome::too_many_axes;
  }

  for (int i = 1; i <= ndim; ++i) {
    const int number = static_cast<int>(info.dims[static_cast<std::size_t>(i - 1)]);
    if (number < 1 || static_cast<std::size_t>(number) > table.size()) {
      ierr = NC_EBADDIM;
      return Outcome::read_failed;
    }
    dim_sizes[static_cast<std::size_t>(i - 1)] = table[static_cast<std::size_t>(number - 1)].length;
  }

  for (int i = 1; i <= std::min(ndim, 3); ++i) {
    const auto k = static_cast<std::size_t>(i - 1);
    const char letter = layout::axis_letters[k];
    if ((ierr = nc::get_att_float(file_id, var, layout::axis_attribute(letter, "min"), var_min[k])) != 0) {
      return Outcome::read_failed;
    }
    if ((ierr = nc::get_att_float(file_id, var, layout::axis_attribute(letter, "max"), var_max[k])) != 0) {
      return Outcome::read_failed;
    }
    if ((ierr = nc::get_att_float(file_id, var, layout::axis_attribute(letter, "stag"), stag[k])) != 0) {
      return Outcome::read_failed;
    }
  }
  if ((ierr = nc::get_att_float(file_id, var, layout::missing_data, missing_value)) != 0) return Outcome::read_failed;
  return Outcome::ok;
}

}  // namespace

void getdef(int file_id, std::string_view var_name, int& ndim, float& missing_value, std::span<int, 4> dim_sizes,
            std::span<float, 4> var_min, std::span<float, 4> var_max, std::span<float, 4> stag, int& ierr) {
  const int saved = nc::get_options();
  nc::set_options(nc::verbose);
  ierr = 0;

  const Outcome outcome =
      inquire(file_id, trim_blanks(var_name), ndim, missing_value, dim_sizes, var_min, var_max, stag, ierr);
  switch (outcome) {
    case Outcome::ok:
      nc::set_options(saved);
      return;
    case Outcome::read_failed:
      print_message("*ERROR*: An error occurred while attempting to read the data file in subroutine getcdf.");
      break;
    case Outcome::not_found:
      print_message("*ERROR*: The selected variable could not be found in the file by getcdf.");
      break;
    case Outcome::too_many_axes:
      print_message("*ERROR*: When calling getcdf, the number of variable dimensions must be less or equal 4.");
      break;
  }
  nc::set_options(saved);
  nc::close(file_id);
}

}  // namespace tonguescan
