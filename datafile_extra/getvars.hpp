#pragma once
// The names of all variables of a file.

#include "datafile/text_field_array.hpp"

namespace tonguescan {

// var_count = the number of variables of an open file (0 when the file
// cannot be inquired); var_names[0..var_count-1] = their names in
// variable-number order, each cut at the field length and blank-padded.
// Types are not looked at: integer and text variables are listed too.
// ierr = the status of the last inquiry made (0 on success; no message).
// Failures of its own:
// - var_names has fewer fields than the file has variables: "*ERROR*:
//   caller array too small in getvars", var_count = the number of
//   variables, no name written, ierr 11;
// - a variable on more than four axes (outside the convention): listing
//   stops there (the names before it are written), ierr 1.
// The file stays open. The option word is set to 2 and not restored.
void getvars(int file_id, int& var_count, TextFieldArray var_names, int& ierr);

}  // namespace tonguescan
