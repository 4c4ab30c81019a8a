#include "datafile_extra/getsdat.hpp"

#include <array>
#include <charconv>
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

namespace {

// Shortest decimal form that reads back as the same float; independent of
// the locale.
std::string number(float value) {
  std::array<char, 32> buf{};
  auto [end, ec] = std::to_chars(buf.data(), buf.data() + buf.size(), value);
  return ec == std::errc{} ? std::string(buf.data(), end) : std::string("?");
}

std::string numbers(std::string_view head, int a, int b, int c) {
  std::string line(head);
  for (int v : {a, b, c}) {
    if (!line.empty() && line.back() != ' ') line += ' ';
    line += std::to_string(v);
  }
  return line;
}

}  // namespace

void getsdat(int file_id, std::string_view var_name, float time_value, int x_start, int y_start, int z_start,
             int x_count, int y_count, int z_count, std::span<float> data, int& ierr) {
  nc::set_options(nc::verbose);
  const std::string_view name = trim_blanks(var_name);

  int ndim = 0;
  float missing_value = 0.0f;
  std::array<int, 4> dim_sizes{};
  std::array<float, 4> var_min{}, var_max{}, stag{};
  getdef(file_id, name, ndim, missing_value, dim_sizes, var_min, var_max, stag, ierr);
  if (ierr != 0) {
    // The same text as getdat's.
    print_message("*ERROR* in getdef in getdat");
    ierr = 1;
    return;
  }

  nc::VarNum var{0}, time_var{0};
  nc::DimNum time_dim{0};
  std::string time_dim_name;
  int stored_times = 0;
  if (nc::inq_varid(file_id, name, var) != 0) {
    print_message("*ERROR* in ncvid in getsdat");
    ierr = 1;
    return;
  }
  if (nc::inq_dimid(file_id, layout::time_name, time_dim) != 0) {
    print_message("*ERROR* didtim in getsdat");
    ierr = 10;
    return;
  }
  if (nc::inq_dim(file_id, time_dim, time_dim_name, stored_times) != 0) {
    print_message("*ERROR* in ncdinq in getsdat");
    ierr = 10;
    return;
  }
  if (nc::inq_varid(file_id, layout::time_name, time_var) != 0) {
    print_message("*ERROR* in ncvid for time in getsdat");
    ierr = 10;
    return;
  }

  const TimeLookup time =
      find_time_index(file_id, time_var, stored_times, time_value, "*ERROR* in ncvgt1 in getsdat");
  if (time.index == 0) {
    ierr = 2;
    print_message("Error: Unknown time in getsdat");
    std::string line = number(time_value);
    if (time.any_read) line += " " + number(time.last_read);
    print_message(line);
    return;
  }

  const std::array<int, 4> corner{x_start, y_start, z_start, time.index};
  const std::array<int, 4> edgeln{x_count, y_count, z_count, 1};

  // Computed in 64 bits: a start near the int limit must not wrap past the test.
  auto beyond = [](int start, int count, int size) {
    return static_cast<long long>(start) + count - 1 > static_cast<long long>(size);
  };
  if (beyond(x_start, x_count, dim_sizes[0])) {
    ierr = 7;
    print_message("Error: data volume too large in x-direction");
    print_message(numbers("", x_start, x_count, dim_sizes[0]));
    return;
  }
  if (beyond(y_start, y_count, dim_sizes[1])) {
    ierr = 8;
    print_message("Error: data volume too large in y-direction");
    return;
  }
  if (beyond(z_start, z_count, dim_sizes[2])) {
    ierr = 9;
    print_message("Error: data volume too large in z-direction");
    return;
  }

  const auto used = static_cast<std::size_t>(ndim < 4 ? (ndim < 0 ? 0 : ndim) : 4);
  if (block_values(std::span(edgeln).first(used)) > data.size()) {
    ierr = report_caller_array_too_small("getsdat");
    return;
  }
  ierr = nc::get_vara_float(file_id, var, corner, edgeln, data);
  if (ierr != 0) {
    print_message(numbers("corner ", corner[0], corner[1], corner[2]));
    print_message(numbers("edgeln ", edgeln[0], edgeln[1], edgeln[2]));
    print_message("*ERROR* in ncvgt in getsdat");
    ierr = 10;
  }
}

}  // namespace tonguescan
