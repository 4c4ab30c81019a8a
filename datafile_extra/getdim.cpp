#include "datafile_extra/getdim.hpp"

#include "datafile/detail/nc_call.hpp"
#include "datafile/detail/variable_lookup.hpp"
#include "datafile/text_field.hpp"

namespace tonguescan {

void getdim(int file_id, std::string_view var_name, int& x_size, int& y_size, int& z_size, int& ierr) {
  const int saved = nc::get_options();
  nc::set_options(nc::verbose);
  ierr = 0;

  // The read failure names getcdf; it is kept word for word.
  constexpr std::string_view read_failure =
      "*ERROR*: An error occurred while attempting to read the data file in subroutine getcdf.";
  constexpr detail::LookupMessages messages{
      read_failure, "*ERROR*: The selected variable could not be found in the file by getdim.", read_failure};
  detail::VariableShape shape;
  if (!detail::look_up_or_close(file_id, trim_blanks(var_name), saved, messages, shape, ierr)) return;
  // An axis the variable does not have counts as one point.
  auto size = [&](int axis) { return axis <= shape.ndim ? shape.sizes[static_cast<std::size_t>(axis - 1)] : 1; };
  x_size = size(1);
  y_size = size(2);
  z_size = size(3);
  nc::set_options(saved);
}

}  // namespace tonguescan
