/*
 * Reads six floats through the shared scalar reader, matched by position. If the read of delx
 * fails, polx and poly are already overwritten while shem, phi0 and lam0 keep their old values.
 */
#include "datafile_extra/getmc2grid.hpp"

#include <array>
#include <string_view>

#include "datafile_extra/detail/constants_scalars.hpp"

namespace tonguescan {

void getmc2grid(int file_id, float& polx, float& poly, float& delx, float& shem, float& phi0, float& lam0, int& ierr) {
  static constexpr std::array<std::string_view, 6> names{"polx", "poly", "delx", "shem", "phi0", "lam0"};
  const std::array<float*, 6> outputs{&polx, &poly, &delx, &shem, &phi0, &lam0};
  ierr = detail::read_scalars(file_id, names, outputs);
}

}  // namespace tonguescan
