#pragma once
// The name of a data file's constants file.

#include "datafile/text_field.hpp"

namespace tonguescan {

// constants_name = the global text attribute "constants_file_name" of an
// open data file: at most its first 80 characters (and at most the field's
// length), blank-padded. ierr = 0 on success. When the attribute is missing
// (a file created with the constants name "0") or cannot be read: "error in
// SR getcfn", ierr = the failing status, constants_name unchanged. The file
// stays open. The option word is neither read nor changed: under its fatal
// bit a failed read ends the process.
void getcfn(int file_id, TextField constants_name, int& ierr);

}  // namespace tonguescan
