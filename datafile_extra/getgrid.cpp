/*
 * Pairs two names with two float references by position and leaves look-up and reading to the
 * shared scalar reader.
 */
#include "datafile_extra/getgrid.hpp"

#include <array>
#include <string_view>

#include "datafile_extra/detail/constants_scalars.hpp"

namespace tonguescan {

void getgrid(int file_id, float& dellon, float& dellat, int& ierr) {
  static constexpr std::array<std::string_view, 2> names{"dellon", "dellat"};
  const std::array<float*, 2> outputs{&dellon, &dellat};
  ierr = detail::read_scalars(file_id, names, outputs);
}

}  // namespace tonguescan
