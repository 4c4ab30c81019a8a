/*
 * Gets the number of time slices through three chained inquiries, each made only if the one before
 * succeeded.
 */
#include "datafile_extra/getntim.hpp"

#include <string>

#include "datafile/detail/layout.hpp"
#include "datafile/detail/nc_call.hpp"
#include "datafile/detail/nc_ops.hpp"

namespace tonguescan {

void getntim(int file_id, int& time_count, int& ierr) {
  const int saved = nc::get_options();
  nc::set_options(nc::verbose);
  nc::DimNum time_dim{0};
  nc::VarNum time_var{0};
  std::string name;
  ierr = nc::inq_dimid(file_id, layout::time_name, time_dim);
  if (ierr == 0) ierr = nc::inq_varid(file_id, layout::time_name, time_var);
  if (ierr == 0) ierr = nc::inq_dim(file_id, time_dim, name, time_count);
  // Applies to a failure of any of the three inquiries, so time_count is set on every path.
  if (ierr != 0) time_count = 1;
  nc::set_options(saved);
}

}  // namespace tonguescan
