#pragma once
// Map-projection constants from a constants file.

namespace tonguescan {

// polx, poly, delx, shem, phi0, lam0 = the first value of the variables of
// the same names in an open file, in this order. No writer of this library
// stores them; whatever numeric type they are stored in, they are delivered
// as 32-bit floats (converted by netCDF: a double is rounded to the nearest
// float, a value beyond the float range fails with NC_ERANGE, a text
// variable with NC_ECHAR). All six are looked up before any is read.
// ierr = 0, or the first failing status; outputs not yet read are left
// unchanged. No message; the file stays open. The option word is neither
// read nor changed: under its fatal bit a failed call ends the process.
void getmc2grid(int file_id, float& polx, float& poly, float& delx, float& shem, float& phi0, float& lam0, int& ierr);

}  // namespace tonguescan
