/*
 * Reads a run of values along the fourth axis with one box read that holds the other three axes at
 * a single index. A short array is reported to the caller, whereas a failed look-up or read ends
 * the process.
 */
#include "datafile_extra/new_gettra.hpp"

#include <array>
#include <cstdio>
#include <cstdlib>

#include "datafile/detail/caller_array.hpp"
#include "datafile/detail/nc_ops.hpp"
#include "datafile/text_field.hpp"

namespace tonguescan {

void new_gettra(int file_id, std::string_view var_name, int series_index, int series_length, std::span<float> data,
                int& ierr) {
  // The sign is tested first because a negative length would turn into a huge unsigned number in
  // the cast.
  if (series_length > 0 && static_cast<std::size_t>(series_length) > data.size()) {
    ierr = report_caller_array_too_small("new_gettra");
    return;
  }
  nc::VarNum var{0};
  ierr = nc::inq_varid(file_id, trim_blanks_and_nuls(var_name), var);
  // Without a variable there is nothing to read from: the read counts as
  // failed with the look-up.
  if (ierr == 0) {
    // With series_index 7 and series_length 3 the read covers (7, 1, 1, 1) to (7, 1, 1, 3).
    const std::array<int, 4> start{series_index, 1, 1, 1};
    const std::array<int, 4> count{1, 1, 1, series_length};
    ierr = nc::get_vara_float(file_id, var, start, count, data);
  }
  if (ierr != 0) {
    std::fflush(stdout);
    std::fputs("STOP Variable not found on NetCDF file in SR new_gettra\n", stderr);
    std::fflush(stderr);
    std::exit(1);
  }
}

}  // namespace tonguescan
