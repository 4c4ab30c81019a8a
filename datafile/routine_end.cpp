/*
 * Ends a routine that has changed the option word, either with message, restore and close or with
 * flush and restore.
 */
#include "datafile/detail/routine_end.hpp"

#include "datafile/detail/message.hpp"
#include "datafile/detail/nc_call.hpp"
#include "datafile/detail/nc_ops.hpp"

namespace tonguescan::detail {

void fail_and_close(int file_id, int saved_options, std::string_view message) {
  print_message(message);
  nc::set_options(saved_options);
  nc::close(file_id);
}

void finish_definition(int file_id, int saved_options, int status, std::string_view failure_message, int& ierr) {
  if (status != 0) {
    fail_and_close(file_id, saved_options, failure_message);
    // Set from status after the close, so the caller gets the failure that led here, not the
    // result of closing.
    ierr = status;
    return;
  }
  // Flushing comes before the restore, so a failing flush is still handled under the routine's own
  // options and reaches the caller through ierr.
  ierr = nc::sync(file_id);
  nc::set_options(saved_options);
}

}  // namespace tonguescan::detail
