/*
 * Writes one time slice of a variable, first finding or appending the index of its time value.
 * Both entry points wrap their data in a Slice and call write_slice, differing only in whether the
 * length is known to the final write. write_slice takes the axis sizes from getdef, looks up the
 * variable and the time axis, settles the time index, writes the block and syncs the file. A
 * failure along the way prints a message without stopping the sequence, and ierr reflects the
 * slice write alone.
 */
#include "datafile/putdat.hpp"
#include "datafile/detail/putdat_unsized.hpp"

#include <array>
#include <optional>

#include "datafile/detail/layout.hpp"
#include "datafile/detail/message.hpp"
#include "datafile/detail/nc_call.hpp"
#include "datafile/detail/nc_ops.hpp"
#include "datafile/detail/time_lookup.hpp"
#include "datafile/getdef.hpp"
#include "datafile/text_field.hpp"

namespace tonguescan {

namespace {

// The slice source: a span whose size is checked, or a trusted pointer.
struct Slice {
  const float* data;
  // Empty means the length is unknown and selects the unsized write. A span of no values still has
  // a size, 0, and takes the checked path.
  std::optional<std::size_t> size;
};

void write_slice(int file_id, std::string_view var_name, float time_value, int level, Slice slice, int& ierr) {
  nc::set_options(nc::verbose);
  const std::string_view name = trim_blanks(var_name);

  // Lives outside the block below because the slice's count needs it later; the other results of
  // getdef are dropped.
  std::array<int, 4> dim_sizes{};
  {
    int ndim = 0, status = 0;
    float missing = 0.0f;
    std::array<float, 4> var_min{}, var_max{}, stag{};
    getdef(file_id, name, ndim, missing, dim_sizes, var_min, var_max, stag, status);
    if (status != 0) print_message("*ERROR* in getdef in putdat");
  }

  nc::VarNum var{0};
  if (nc::inq_varid(file_id, name, var) != 0) print_message("*ERROR* in ncvid in putdat");
  nc::DimNum time_dim{0};
  if (nc::inq_dimid(file_id, layout::time_name, time_dim) != 0) print_message("*ERROR* did(4) in putdat");
  std::string dim_name;
  // Current length of the time axis: it bounds the search and gives the place for an appended
  // value.
  int stored = 0;
  if (nc::inq_dim(file_id, time_dim, dim_name, stored) != 0) print_message("*ERROR* in ncdinq in putdat");
  nc::VarNum time_var{0};
  if (nc::inq_varid(file_id, layout::time_name, time_var) != 0) print_message("*ERROR* in ncvid in putdat");

  // With repeated values the last one wins; a value that cannot be read is
  // never taken for a match.
  int time_index = find_time_index(file_id, time_var, stored, time_value, "*ERROR* in ncvgt1 in putdat").index;

  // Indices count from 1, so 0 means no match. With 5 stored times a new value goes to index 6,
  // which lengthens the unlimited time axis.
  if (time_index == 0) {
    time_index = stored + 1;
    if (nc::inq_varid(file_id, layout::time_name, time_var) != 0) print_message("*ERROR* in ncvid in putdat");
    const std::array<int, 1> at{time_index};
    if (nc::put_var1_float(file_id, time_var, at, time_value) != 0) print_message("*ERROR* in ncvpt1 in putdat");
  }

  // For sizes 10, 20, 5, level 0 starts at level 1 and counts 10, 20, 5, 1 (1000 values), while
  // level 3 starts at level 3 and counts 10, 20, 1, 1 (200 values).
  const int first_level = level == 0 ? 1 : level;
  const int levels = level == 0 ? dim_sizes[2] : 1;
  const std::array<int, 4> start{1, 1, first_level, time_index};
  const std::array<int, 4> count{dim_sizes[0], dim_sizes[1], levels, 1};
  ierr = slice.size ? nc::put_vara_float(file_id, var, start, count, std::span<const float>(slice.data, *slice.size))
                    : nc::put_vara_float_unsized(file_id, var, start, count, slice.data);
  if (ierr != 0) print_message("*ERROR* in ncvpt in putdat - Put data on NetCDF file");

  // Runs even after a failed slice write, since a new time value may already have been stored.
  if (nc::sync(file_id) != 0) print_message("*ERROR* in ncsnc in putdat");
}

}  // namespace

void putdat(int file_id, std::string_view var_name, float time_value, int level, std::span<const float> data,
            int& ierr) {
  write_slice(file_id, var_name, time_value, level, Slice{data.data(), data.size()}, ierr);
}

namespace detail {
// The length cannot be checked here, so data must point to at least nx * ny * nz values for level
// 0, or nx * ny for a single level.
void putdat_unsized(int file_id, std::string_view var_name, float time_value, int level, const float* data, int& ierr) {
  write_slice(file_id, var_name, time_value, level, Slice{data, std::nullopt}, ierr);
}
}  // namespace detail

}  // namespace tonguescan
