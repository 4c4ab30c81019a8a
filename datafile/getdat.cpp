#include "datafile/getdat.hpp"

#include <array>
#include <string>

#include "datafile/caller_array.hpp"
#include "datafile/getdef.hpp"
#include "datafile/layout.hpp"
#include "datafile/message.hpp"
#include "datafile/nc_call.hpp"
#include "datafile/nc_ops.hpp"
#include "datafile/text_field.hpp"
#include "datafile/time_lookup.hpp"

namespace tonguescan {

void getdat(int file_id, std::string_view var_name, float time_value, int level, std::span<float> data,
            int& ierr) {
  nc::set_options(nc::verbose);
  const std::string_view name = trim_blanks(var_name);

  int ndim = 0;
  float missing_value = 0.0f;
  std::array<int, 4> dim_sizes{};
  std::array<float, 4> var_min{}, var_max{}, stag{};
  getdef(file_id, name, ndim, missing_value, dim_sizes, var_min, var_max, stag, ierr);
  if (ierr != 0) {
    print_message("*ERROR* in getdef in getdat");
    ierr = 1;
    return;
  }

  nc::VarNum var{0}, time_var{0};
  nc::DimNum time_dim{0};
  std::string time_dim_name;
  int stored_times = 0;
  if (nc::inq_varid(file_id, name, var) != 0) {
    print_message("*ERROR* in ncvid in getdat");
    ierr = 1;
    return;
  }
  if (nc::inq_dimid(file_id, layout::time_name, time_dim) != 0) {
    print_message("*ERROR* didtim in getdat");
    ierr = 10;
    return;
  }
  if (nc::inq_dim(file_id, time_dim, time_dim_name, stored_times) != 0) {
    print_message("*ERROR* in ncdinq in getdat");
    ierr = 10;
    return;
  }
  if (nc::inq_varid(file_id, layout::time_name, time_var) != 0) {
    print_message("*ERROR* in ncvid for time in getdat");
    ierr = 10;
    return;
  }

  const TimeLookup time =
      find_time_index(file_id, time_var, stored_times, time_value, "*ERROR* in ncvgt1 in getdat");
  if (time.index == 0) {
    ierr = 2;
    print_message("Error: Unknown time in getdat");
    return;
  }

  int first_level = 1, levels = dim_sizes[2];
  if (level != 0) {
    if (level < 0 || level > dim_sizes[2]) {
      ierr = 3;
      return;
    }
    first_level = level;
    levels = 1;
  }
  const std::array<int, 4> corner{1, 1, first_level, time.index};
  const std::array<int, 4> edgeln{dim_sizes[0], dim_sizes[1], levels, 1};
  // Only the variable's own axes take part in the read.
  const auto used = static_cast<std::size_t>(ndim < 4 ? (ndim < 0 ? 0 : ndim) : 4);
  if (block_values(std::span(edgeln).first(used)) > data.size()) {
    ierr = report_caller_array_too_small("getdat");
    return;
  }
  ierr = nc::get_vara_float(file_id, var, corner, edgeln, data);
  if (ierr != 0) {
    print_message("*ERROR* in ncvgt in getdat");
    ierr = 10;
  }
}

}  // namespace tonguescan
