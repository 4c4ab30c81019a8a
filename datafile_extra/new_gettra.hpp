#pragma once
// Reading the series of one entry of a variable along its fourth axis.

#include <span>
#include <string_view>

namespace tonguescan {

// Reads series_length values of var_name (up to its last character that is
// neither blank nor NUL) along the fourth axis, from its first index on, at
// position series_index (counted from 1) of the first axis and position 1 of
// the second and third: start (series_index, 1, 1, 1), count (1, 1, 1,
// series_length), fastest axis first. For a variable laid out by putdef:
// the first series_length time slices at x = series_index, y = 1, level 1.
// On success ierr = 0 and the file stays open.
// When the look-up or the read fails the process ends: one line on standard
// error, "STOP Variable not found on NetCDF file in SR new_gettra", then
// exit status 1 (standard output is flushed first).
// When data holds fewer than series_length values: "*ERROR*: caller array
// too small in new_gettra", ierr 11, nothing read, the process goes on.
// The option word is neither read nor changed: with its verbose bit netCDF
// prints a diagnostic first, with its fatal bit netCDF ends the process
// itself (exit status 2) before the STOP line.
void new_gettra(int file_id, std::string_view var_name, int series_index, int series_length, std::span<float> data,
                int& ierr);

}  // namespace tonguescan
