/*
 * Lists the variable names of a file by asking for each variable number in turn, after checking
 * that the caller's array has room for all of them.
 */
#include "datafile_extra/getvars.hpp"

#include "datafile/detail/caller_array.hpp"
#include "datafile/detail/nc_call.hpp"
#include "datafile/detail/nc_ops.hpp"
#include "datafile/status.hpp"

namespace tonguescan {

void getvars(int file_id, int& var_count, TextFieldArray var_names, int& ierr) {
  nc::set_options(nc::verbose);
  int ndims = 0, nvars = 0, ngatts = 0;
  nc::DimNum unlimited{0};
  ierr = nc::inq(file_id, ndims, nvars, ngatts, unlimited);
  // A count of 0 passes the size test and skips the loop, so the status of the failed inquiry
  // reaches the caller.
  var_count = ierr == 0 ? nvars : 0;
  if (static_cast<std::size_t>(var_count) > var_names.size()) {
    ierr = report_caller_array_too_small("getvars");
    return;
  }
  for (int i = 1; i <= var_count; ++i) {
    nc::VarInfo info;
    ierr = nc::inq_var(file_id, nc::VarNum{i}, info);
    // The field of this variable stays as it was, and later names keep their positions.
    if (ierr != 0) continue;
    var_names[static_cast<std::size_t>(i - 1)].assign(info.name);
    if (info.dims.size() > 4) {
      ierr = status::outside_convention;
      return;
    }
  }
}

}  // namespace tonguescan
