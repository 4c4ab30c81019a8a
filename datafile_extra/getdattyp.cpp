/*
 * Reads one int through the shared scalar reader; the int pointers in the output array are what
 * select its int overload.
 */
#include "datafile_extra/getdattyp.hpp"

#include <array>
#include <string_view>

#include "datafile_extra/detail/constants_scalars.hpp"

namespace tonguescan {

void getdattyp(int file_id, int& dattyp, int& ierr) {
  static constexpr std::array<std::string_view, 1> names{"dattyp"};
  const std::array<int*, 1> outputs{&dattyp};
  ierr = detail::read_scalars(file_id, names, outputs);
}

}  // namespace tonguescan
