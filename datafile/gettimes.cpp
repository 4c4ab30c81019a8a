/*
 * Reads the time axis value by value into the caller's array. A helper does the look-ups and reads
 * and returns the first failing status; the public routine turns that into the results promised to
 * the caller and restores the option word on every path.
 */
#include "datafile/gettimes.hpp"

#include <array>
#include <string>

#include "datafile/detail/caller_array.hpp"
#include "datafile/detail/layout.hpp"
#include "datafile/detail/nc_call.hpp"
#include "datafile/detail/nc_ops.hpp"
#include "datafile/status.hpp"

namespace tonguescan {

namespace {

// The first failing status of the look-ups and reads; 0 when all succeed.
int read_times(int file_id, std::span<float> time_values, int& time_count, bool& too_small) {
  nc::DimNum time_dim{0};
  nc::VarNum time_var{0};
  std::string name;
  if (int s = nc::inq_dimid(file_id, layout::time_name, time_dim); s != 0) return s;
  if (int s = nc::inq_varid(file_id, layout::time_name, time_var); s != 0) return s;
  if (int s = nc::inq_dim(file_id, time_dim, name, time_count); s != 0) return s;
  // Tested before the first read, so too short an array is left untouched, while time_count
  // already tells the caller how much room is needed.
  if (static_cast<std::size_t>(time_count) > time_values.size()) {
    too_small = true;
    return status::caller_array_too_small;
  }
  for (int i = 1; i <= time_count; ++i) {
    const std::array<int, 1> index{i};
    if (int s = nc::get_var1_float(file_id, time_var, index, time_values[static_cast<std::size_t>(i - 1)]); s != 0) {
      return s;
    }
  }
  return 0;
}

}  // namespace

void gettimes(int file_id, std::span<float> time_values, int& time_count, int& ierr) {
  const int saved = nc::get_options();
  nc::set_options(nc::verbose);
  bool too_small = false;
  ierr = read_times(file_id, time_values, time_count, too_small);
  // The flag, not the status, selects this case, so time_count keeps the file's number here
  // instead of being reset to 1 as after other failures.
  if (too_small) {
    report_caller_array_too_small("gettimes");
  } else if (ierr != 0) {
    time_count = 1;
    if (!time_values.empty()) time_values[0] = 0.0f;
  }
  nc::set_options(saved);
}

}  // namespace tonguescan
