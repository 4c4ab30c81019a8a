/*
 * Prepares the read of one time level of a variable. find_time_slice fills the slice with shape,
 * variable number and time index, stopping with a message and a status at the first step that
 * fails. slice_fits then uses the axis count found there to compare the block with the caller's
 * room, so it has to come second.
 */
#include "datafile/detail/time_slice_read.hpp"

#include <algorithm>
#include <string>

#include "datafile/detail/caller_array.hpp"
#include "datafile/detail/layout.hpp"
#include "datafile/detail/message.hpp"
#include "datafile/getdef.hpp"
#include "datafile/status.hpp"

namespace tonguescan::detail {

TimeSliceFound find_time_slice(int file_id, std::string_view name, float time_value, std::string_view routine,
                               TimeSlice& slice, int& ierr) {
  const std::string in = " in " + std::string(routine);
  // Replaces the status of the failing call by one of the library's own codes, so callers see a
  // fixed set of numbers.
  auto fail = [&](const std::string& message, int status) {
    print_message(message);
    ierr = status;
    return TimeSliceFound::failed;
  };

  float missing_value = 0.0f;
  std::array<float, 4> var_min{}, var_max{}, stag{};
  // Only the axis count and the lengths are kept; the other results are taken because getdef
  // returns them together.
  getdef(file_id, name, slice.ndim, missing_value, slice.dim_sizes, var_min, var_max, stag, ierr);
  if (ierr != 0) return fail("*ERROR* in getdef in getdat", status::slice_variable_unknown);

  nc::DimNum time_dim{0};
  std::string time_dim_name;
  int stored_times = 0;
  nc::VarNum time_var{0};
  if (nc::inq_varid(file_id, name, slice.var) != 0)
    return fail("*ERROR* in ncvid" + in, status::slice_variable_unknown);
  if (nc::inq_dimid(file_id, layout::time_name, time_dim) != 0) {
    return fail("*ERROR* didtim" + in, status::slice_time_axis_unreadable);
  }
  if (nc::inq_dim(file_id, time_dim, time_dim_name, stored_times) != 0) {
    return fail("*ERROR* in ncdinq" + in, status::slice_time_axis_unreadable);
  }
  if (nc::inq_varid(file_id, layout::time_name, time_var) != 0) {
    return fail("*ERROR* in ncvid for time" + in, status::slice_time_axis_unreadable);
  }

  slice.time = find_time_index(file_id, time_var, stored_times, time_value, "*ERROR* in ncvgt1" + in);
  if (slice.time.index == 0) {
    // The value returned by fail is dropped here, so the caller can tell an unknown time from a
    // failed lookup; slice.time stays filled in both its other fields.
    fail("Error: Unknown time" + in, status::slice_unknown_time);
    return TimeSliceFound::unknown_time;
  }
  return TimeSliceFound::yes;
}

bool slice_fits(const TimeSlice& slice, std::span<const int, 4> counts, std::size_t room, std::string_view routine,
                int& ierr) {
  // first() may take at most four entries, and a negative count cast to size_t would be huge. With
  // ndim 3 the fourth count is left out of the block size.
  const auto used = static_cast<std::size_t>(std::clamp(slice.ndim, 0, 4));
  if (block_values(counts.first(used)) <= room) return true;
  ierr = report_caller_array_too_small(routine);
  return false;
}

}  // namespace tonguescan::detail
