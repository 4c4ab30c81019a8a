/*
 * Stores a caller's time list one value at a time, after comparing its count with the present
 * length of the time dimension. The lookups of variable, dimension and length all come before the
 * first write.
 */
#include "datafile/puttimes.hpp"

#include <array>
#include <string>

#include "datafile/detail/caller_array.hpp"
#include "datafile/detail/layout.hpp"
#include "datafile/detail/message.hpp"
#include "datafile/detail/nc_ops.hpp"

namespace tonguescan {

void puttimes(int file_id, std::span<const float> time_values, int time_count, int& ierr) {
  // The sign is tested first because a negative count cast to size_t would become huge and be
  // refused. As it stands, a count of zero or less passes, skips the write loop and ends with ierr
  // 0 once the lookups succeed.
  if (time_count > 0 && static_cast<std::size_t>(time_count) > time_values.size()) {
    ierr = report_caller_array_too_small("puttimes");
    return;
  }
  nc::VarNum time_var{0};
  nc::DimNum time_dim{0};
  std::string name;
  int stored = 0;
  if ((ierr = nc::inq_varid(file_id, layout::time_name, time_var)) != 0) return;
  if ((ierr = nc::inq_dimid(file_id, layout::time_name, time_dim)) != 0) return;
  if ((ierr = nc::inq_dim(file_id, time_dim, name, stored)) != 0) return;

  if (time_count > stored) {
    print_message("Warning: puttimes is extending times-array");
  } else if (time_count < stored) {
    print_message("Warning: puttimes does not cover range of times-array");
  }
  for (int i = 1; i <= time_count; ++i) {
    const std::array<int, 1> index{i};
    if ((ierr = nc::put_var1_float(file_id, time_var, index, time_values[static_cast<std::size_t>(i - 1)])) != 0) {
      return;
    }
  }
  ierr = 0;
}

}  // namespace tonguescan
