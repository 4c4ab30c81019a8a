/*
 * Pairs two names with two float references by position and leaves look-up and reading to the
 * shared scalar reader.
 */
#include "datafile_extra/getpole.hpp"

#include <array>
#include <string_view>

#include "datafile_extra/detail/constants_scalars.hpp"

namespace tonguescan {

void getpole(int file_id, float& pollon, float& pollat, int& ierr) {
  static constexpr std::array<std::string_view, 2> names{"pollon", "pollat"};
  const std::array<float*, 2> outputs{&pollon, &pollat};
  ierr = detail::read_scalars(file_id, names, outputs);
}

}  // namespace tonguescan
