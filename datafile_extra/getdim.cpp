#include "datafile_extra/getdim.hpp"

#include "datafile/nc_call.hpp"
#include "datafile/routine_end.hpp"
#include "datafile/text_field.hpp"
#include "datafile/variable_lookup.hpp"

namespace tonguescan {

void getdim(int file_id, std::string_view var_name, int& x_size, int& y_size, int& z_size, int& ierr) {
  const int saved = nc::get_options();
  nc::set_options(nc::verbose);
  ierr = 0;

  detail::VariableShape shape;
  switch (detail::look_up_variable(file_id, trim_blanks(var_name), shape, ierr)) {
    case detail::VariableLookup::ok:
      break;
    case detail::VariableLookup::not_found:
      return detail::fail_and_close(file_id, saved,
                                    "*ERROR*: The selected variable could not be found in the file by getdim.");
    case detail::VariableLookup::unreadable:
    case detail::VariableLookup::not_float:
    case detail::VariableLookup::too_many_axes:
      // The message names getcdf; it is kept word for word.
      return detail::fail_and_close(
          file_id, saved, "*ERROR*: An error occurred while attempting to read the data file in subroutine getcdf.");
  }
  // An axis the variable does not have counts as one point.
  auto size = [&](int axis) { return axis <= shape.ndim ? shape.sizes[static_cast<std::size_t>(axis - 1)] : 1; };
  x_size = size(1);
  y_size = size(2);
  z_size = size(3);
  nc::set_options(saved);
}

}  // namespace tonguescan
