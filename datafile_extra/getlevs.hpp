#pragma once
// Reading the level coefficients of a constants file.

#include <span>

namespace tonguescan {

// level_count = the length of the dimension "nz"; aklev, bklev, aklay,
// bklay [0..level_count-1] = the values of the float variables of the same
// names. ierr = 0 on success.
// Failures:
// - "nz" or one of the four variables is missing, or a read fails:
//   "*ERROR*: An error occured in subroutine getlevs", ierr = the failing
//   status; the levels read before it stay;
// - one of the four arrays holds fewer than level_count values:
//   "*ERROR*: caller array too small in getlevs", level_count = the length of
//   "nz", no array written, ierr = 11.
// The file stays open. The option word is neither read nor changed: under
// its fatal bit a failed call ends the process.
void getlevs(int file_id, int& level_count, std::span<float> aklev, std::span<float> bklev, std::span<float> aklay,
             std::span<float> bklay, int& ierr);

}  // namespace tonguescan
