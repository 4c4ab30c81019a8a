#pragma once
// Opening a data file together with its summary.

#include <span>
#include <string_view>

#include "datafile/text_field.hpp"
#include "datafile/text_field_array.hpp"

namespace tonguescan {

// Opens filename (trailing blanks trimmed) for reading and writing, or
// read-only when that fails, and returns its summary:
// - domain_min, domain_max [0..ndim-1]: the global attributes "domxmin",
//   "domxmax", "domymin", ... ; ndim (0 to 3) is the number of consecutive
//   axes from x on whose "min" attribute exists; entries from ndim on are
//   left as they are;
// - var_names[0..var_count-1]: the names of all variables in variable-number
//   order, each cut at the field length and blank-padded; var_count: their
//   number;
// - constants_name: the "constants_file_name" attribute, at most its first
//   80 characters (and at most the field's length), blank-padded; "0" when
//   it cannot be read.
// file_id: the open file (writable when the first open succeeded).
// ierr = 0 on success. Failures:
// - both opens fail, the file or a variable cannot be inquired, a variable
//   is not float (ierr 1) or lies on more than four axes (ierr 1), or an axis
//   has its "min" attribute without its "max": "ERROR: An error occurred
//   while attempting to read the data file in subroutine opncdf.", the file
//   is closed (a file whose open failed is not closed), file_id = -1,
//   ierr = the failing status or 1;
// - var_names has fewer fields than the file has variables: "*ERROR*: caller
//   array too small in opncdf", var_count = the number of variables, no name
//   written, the domain and constants name not read, ierr = 11; the file
//   stays open (file_id valid) for a second try, e.g. with getvars;
// - "constants_file_name" missing or unreadable: no message, constants_name
//   = "0", ierr = the status of that read; the file stays open and the rest
//   of the summary is filled in.
// The option word is saved, set to 2 (0 while the domain attributes are
// read, so that a missing one prints nothing) and restored before
// returning, after the close on a failure path.
void opncdf(std::string_view filename, int& file_id, std::span<float, 3> domain_min, std::span<float, 3> domain_max,
            int& ndim, TextFieldArray var_names, int& var_count, TextField constants_name, int& ierr);

}  // namespace tonguescan
