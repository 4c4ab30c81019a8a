#include "datafile_extra/getdim.hpp"

#include <netcdf.h>

#include <array>
#include <vector>

#include "datafile/dimension_table.hpp"
#include "datafile/message.hpp"
#include "datafile/nc_call.hpp"
#include "datafile/nc_ops.hpp"
#include "datafile/text_field.hpp"

namespace tonguescan {

namespace {

constexpr int outside_convention = 1;

}  // namespace

void getdim(int file_id, std::string_view var_name, int& x_size, int& y_size, int& z_size, int& ierr) {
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
      "*ERROR*: An error occurred while attempting to read the data file in subroutine getcdf.";

  std::vector<DimensionEntry> table;
  if (int s = read_dimension_table(file_id, table); s != 0) return fail(read_failure, s);
  nc::VarNum var{0};
  if (int s = nc::inq_varid(file_id, trim_blanks(var_name), var); s != 0) {
    return fail("*ERROR*: The selected variable could not be found in the file by getdim.", s);
  }
  nc::VarInfo info;
  if (int s = nc::inq_var(file_id, var, info); s != 0) return fail(read_failure, s);
  if (info.type != nc::Type::float32 || info.dims.size() > 4) return fail(read_failure, outside_convention);

  std::array<int, 3> sizes{1, 1, 1};
  for (std::size_t i = 0; i < info.dims.size() && i < sizes.size(); ++i) {
    const int k = static_cast<int>(info.dims[i]);
    // The table lists every dimension, so this only fails if the file
    // changed under us.
    if (k < 1 || static_cast<std::size_t>(k) > table.size()) return fail(read_failure, NC_EBADDIM);
    sizes[i] = table[static_cast<std::size_t>(k - 1)].length;
  }
  x_size = sizes[0];
  y_size = sizes[1];
  z_size = sizes[2];
  nc::set_options(saved);
}

}  // namespace tonguescan
