/*
 * Reads a box of one variable at one time value. A shared look-up yields the variable, its axis
 * lengths and the time index; the box is then checked along x, y and z, next against the caller's
 * array, and only then read. The first failing step ends the call.
 */
#include "datafile_extra/getsdat.hpp"

#include <array>
#include <charconv>
#include <string>

#include "datafile/detail/message.hpp"
#include "datafile/detail/nc_call.hpp"
#include "datafile/detail/nc_ops.hpp"
#include "datafile/detail/time_slice_read.hpp"
#include "datafile/status.hpp"
#include "datafile/text_field.hpp"

namespace tonguescan {

namespace {

// Shortest decimal form that reads back as the same float; independent of
// the locale.
std::string number(float value) {
  // The shortest form of a float needs well under 32 characters, so the "?" below is only a
  // fallback.
  std::array<char, 32> buf{};
  auto [end, ec] = std::to_chars(buf.data(), buf.data() + buf.size(), value);
  return ec == std::errc{} ? std::string(buf.data(), end) : std::string("?");
}

std::string numbers(std::string_view head, int a, int b, int c) {
  std::string line(head);
  for (int v : {a, b, c}) {
    // Adds a blank only where the line does not already end in one: "corner " with 1, 2, 3 gives
    // "corner 1 2 3", and an empty head gives no leading blank.
    if (!line.empty() && line.back() != ' ') line += ' ';
    line += std::to_string(v);
  }
  return line;
}

}  // namespace

void getsdat(int file_id, std::string_view var_name, float time_value, int x_start, int y_start, int z_start,
             int x_count, int y_count, int z_count, std::span<float> data, int& ierr) {
  nc::set_options(nc::verbose);
  detail::TimeSlice slice;
  const detail::TimeSliceFound found =
      detail::find_time_slice(file_id, trim_blanks(var_name), time_value, "getsdat", slice, ierr);
  if (found == detail::TimeSliceFound::unknown_time) {
    std::string line = number(time_value);
    if (slice.time.any_read) line += " " + number(slice.time.last_read);
    print_message(line);
  }
  if (found != detail::TimeSliceFound::yes) return;
  const std::array<int, 4>& dim_sizes = slice.dim_sizes;

  // Fastest axis first, in the same order as dim_sizes; the count of 1 on the fourth axis confines
  // the read to the time index found.
  const std::array<int, 4> corner{x_start, y_start, z_start, slice.time.index};
  const std::array<int, 4> edgeln{x_count, y_count, z_count, 1};

  // Computed in 64 bits: a start near the int limit must not wrap past the test.
  auto beyond = [](int start, int count, int size) {
    // Compares the last index touched: start 5 with count 6 ends at 10 and fits a size of 10,
    // while count 7 ends at 11 and is refused.
    return static_cast<long long>(start) + count - 1 > static_cast<long long>(size);
  };
  if (beyond(x_start, x_count, dim_sizes[0])) {
    ierr = status::getsdat_box_beyond_x;
    print_message("Error: data volume too large in x-direction");
    print_message(numbers("", x_start, x_count, dim_sizes[0]));
    return;
  }
  if (beyond(y_start, y_count, dim_sizes[1])) {
    ierr = status::getsdat_box_beyond_y;
    print_message("Error: data volume too large in y-direction");
    return;
  }
  if (beyond(z_start, z_count, dim_sizes[2])) {
    ierr = status::getsdat_box_beyond_z;
    print_message("Error: data volume too large in z-direction");
    return;
  }

  if (!detail::slice_fits(slice, edgeln, data.size(), "getsdat", ierr)) return;
  ierr = nc::get_vara_float(file_id, slice.var, corner, edgeln, data);
  if (ierr != 0) {
    print_message(numbers("corner ", corner[0], corner[1], corner[2]));
    print_message(numbers("edgeln ", edgeln[0], edgeln[1], edgeln[2]));
    print_message("*ERROR* in ncvgt in getsdat");
    // Replaces the netCDF status, so every failed box read gives the caller the same code.
    ierr = status::slice_read_failed;
  }
}

}  // namespace tonguescan
