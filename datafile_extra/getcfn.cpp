/*
 * Reads a global text attribute into a local 80-character field and hands it to the caller only
 * once the read has succeeded.
 */
#include "datafile_extra/getcfn.hpp"

#include "datafile/detail/layout.hpp"
#include "datafile/detail/message.hpp"
#include "datafile/detail/nc_ops.hpp"

namespace tonguescan {

void getcfn(int file_id, TextField constants_name, int& ierr) {
  PaddedText<80> name;
  ierr = nc::get_att_text(file_id, nc::global, layout::constants_file_name, name.field());
  if (ierr != 0) {
    print_message("error in SR getcfn");
    return;
  }
  constants_name.assign(name.view());
}

}  // namespace tonguescan
