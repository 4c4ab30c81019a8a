/*
 * Copies four coefficient arrays out of a file level by level, once every look-up and size check
 * has passed. A helper returns the first failing status, and the public function turns it into a
 * single message.
 */
#include "datafile_extra/getlevs.hpp"

#include <array>
#include <string>

#include "datafile/detail/caller_array.hpp"
#include "datafile/detail/message.hpp"
#include "datafile/detail/nc_ops.hpp"
#include "datafile/status.hpp"

namespace tonguescan {

namespace {

constexpr std::array<std::string_view, 4> coefficient_names{"aklev", "bklev", "aklay", "bklay"};

// The first failing status; 0 when all succeed.
int read_levels(int file_id, int& level_count, const std::array<std::span<float>, 4>& arrays, bool& too_small) {
  nc::DimNum nz{0};
  std::array<nc::VarNum, 4> vars{};
  std::string name;
  if (int s = nc::inq_dimid(file_id, "nz", nz); s != 0) return s;
  for (std::size_t a = 0; a < 4; ++a) {
    if (int s = nc::inq_varid(file_id, coefficient_names[a], vars[a]); s != 0) return s;
  }
  // Stores into the caller's level_count before the size test, so the needed length is known even
  // when an array is too short.
  if (int s = nc::inq_dim(file_id, nz, name, level_count); s != 0) return s;
  for (const auto& array : arrays) {
    if (static_cast<std::size_t>(level_count) > array.size()) {
      // This flag, not the status number, decides which message getlevs prints.
      too_small = true;
      return status::caller_array_too_small;
    }
  }
  // File indices count from 1 and array positions from 0, so level 3 lands in element 2. If bklev
  // fails at level 3, aklev already holds its third value while the other arrays stop at two.
  for (int i = 1; i <= level_count; ++i) {
    const std::array<int, 1> index{i};
    for (std::size_t a = 0; a < 4; ++a) {
      if (int s = nc::get_var1_float(file_id, vars[a], index, arrays[a][static_cast<std::size_t>(i - 1)]); s != 0) {
        return s;
      }
    }
  }
  return 0;
}

}  // namespace

void getlevs(int file_id, int& level_count, std::span<float> aklev, std::span<float> bklev, std::span<float> aklay,
             std::span<float> bklay, int& ierr) {
  bool too_small = false;
  ierr = read_levels(file_id, level_count, {aklev, bklev, aklay, bklay}, too_small);
  if (too_small) {
    report_caller_array_too_small("getlevs");
  } else if (ierr != 0) {
    print_message("*ERROR*: An error occured in subroutine getlevs");
  }
}

}  // namespace tonguescan
