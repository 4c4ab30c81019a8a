/*
 * Reads one time slice, whole or a single level, by turning the time value into an index and the
 * level into a block. The time is looked up before the level is tested, and the caller's array is
 * measured before anything is read into it.
 */
#include "datafile/getdat.hpp"

#include <array>

#include "datafile/detail/message.hpp"
#include "datafile/detail/nc_call.hpp"
#include "datafile/detail/nc_ops.hpp"
#include "datafile/detail/time_slice_read.hpp"
#include "datafile/status.hpp"
#include "datafile/text_field.hpp"

namespace tonguescan {

void getdat(int file_id, std::string_view var_name, float time_value, int level, std::span<float> data, int& ierr) {
  nc::set_options(nc::verbose);
  detail::TimeSlice slice;
  if (detail::find_time_slice(file_id, trim_blanks(var_name), time_value, "getdat", slice, ierr) !=
      detail::TimeSliceFound::yes) {
    return;
  }

  int first_level = 1, levels = slice.dim_sizes[2];
  if (level != 0) {
    if (level < 0 || level > slice.dim_sizes[2]) {
      ierr = status::getdat_level_out_of_range;
      return;
    }
    first_level = level;
    levels = 1;
  }
  const std::array<int, 4> corner{1, 1, first_level, slice.time.index};
  // With sizes 10, 8 and 5, level 3 starts at 3 and moves 10 * 8 * 1 = 80 values; level 0 starts
  // at 1 and moves 400.
  const std::array<int, 4> edgeln{slice.dim_sizes[0], slice.dim_sizes[1], levels, 1};
  if (!detail::slice_fits(slice, edgeln, data.size(), "getdat", ierr)) return;
  ierr = nc::get_vara_float(file_id, slice.var, corner, edgeln, data);
  if (ierr != 0) {
    print_message("*ERROR* in ncvgt in getdat");
    ierr = status::slice_read_failed;
  }
}

}  // namespace tonguescan
