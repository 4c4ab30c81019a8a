/*
 * Adds five int scalars to an open file in two phases: all are defined between redef and enddef,
 * then the values are written. The helper stops at the first failing status, which the public
 * function passes to the shared ending routine.
 */
#include "datafile_extra/putstart.hpp"

#include <array>
#include <string_view>

#include "datafile/detail/nc_call.hpp"
#include "datafile/detail/nc_ops.hpp"
#include "datafile/detail/routine_end.hpp"

namespace tonguescan {

namespace {

// The order must match start_date, since entry k of the date is written to the variable named at
// position k.
constexpr std::array<std::string_view, 5> start_names{"starty", "startm", "startd", "starth", "starts"};

int define_and_write(int file_id, std::span<const int, 5> start_date) {
  std::array<nc::VarNum, 5> vars{};
  if (int s = nc::redef(file_id); s != 0) return s;
  for (std::size_t k = 0; k < start_names.size(); ++k) {
    // The empty dimension list makes the variable a scalar, which is why the write below passes an
    // empty index.
    if (int s = nc::def_var(file_id, start_names[k], nc::Type::int32, {}, vars[k]); s != 0) return s;
  }
  if (int s = nc::enddef(file_id); s != 0) return s;
  for (std::size_t k = 0; k < start_names.size(); ++k) {
    if (int s = nc::put_var1_int(file_id, vars[k], {}, start_date[k]); s != 0) return s;
  }
  return 0;
}

}  // namespace

void putstart(int file_id, std::span<const int, 5> start_date, int& ierr) {
  const int saved = nc::get_options();
  nc::set_options(nc::verbose);
  const int status = define_and_write(file_id, start_date);
  // Reached on success and failure alike; the saved option word is handed over because nothing in
  // this function restores it.
  detail::finish_definition(
      file_id, saved, status,
      "ERROR: An error occurred while attempting to write the starting-time in subroutine putstart.", ierr);
}

}  // namespace tonguescan
