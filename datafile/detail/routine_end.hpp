#pragma once
// How the library's routines that save the caller's option word leave: on a
// failure path that closes the file, and at the end of a change of
// definitions. Internal to the library.

#include <string_view>

namespace tonguescan::detail {

// Prints message, sets the option word back to saved_options and only then
// closes file_id, so that a failing close is handled under the caller's
// option word. The status of the close is not reported: the caller's ierr
// tells what failed first.
void fail_and_close(int file_id, int saved_options, std::string_view message);

// The end of a routine that defined something in file_id and whose steps
// gave status (0 = all succeeded):
// - status != 0: fail_and_close with failure_message, ierr = status;
// - otherwise the file is flushed (under the option word in force), ierr =
//   the flush status, and the option word is set back to saved_options.
void finish_definition(int file_id, int saved_options, int status, std::string_view failure_message, int& ierr);

}  // namespace tonguescan::detail
