#include "datafile_extra/getstart.hpp"

#include <array>
#include <string_view>

#include "datafile/detail/message.hpp"
#include "datafile/detail/nc_call.hpp"
#include "datafile/detail/nc_ops.hpp"

namespace tonguescan {

namespace {

constexpr std::array<int, 1> first{1};

int read_one(int file_id, std::string_view name, int& value) {
  nc::VarNum var{0};
  if (int s = nc::inq_varid(file_id, name, var); s != 0) return s;
  return nc::get_var1_int(file_id, var, first, value);
}

// Entries 2 to 5; the first failing status.
int read_rest(int file_id, nc::VarNum starty, std::span<int, 5> start_date) {
  if (int s = nc::get_var1_int(file_id, starty, first, start_date[0]); s != 0) return s;
  if (int s = read_one(file_id, "startm", start_date[1]); s != 0) return s;
  if (int s = read_one(file_id, "startd", start_date[2]); s != 0) return s;
  if (int s = read_one(file_id, "starth", start_date[3]); s != 0) return s;
  start_date[4] = 0;

  // Older files have no seconds: "starts" is read only when some variable
  // carries that name. A variable that cannot be inquired does not match.
  int ndims = 0, nvars = 0, ngatts = 0;
  nc::DimNum unlimited{0};
  if (nc::inq(file_id, ndims, nvars, ngatts, unlimited) != 0) return 0;
  for (int v = 1; v <= nvars; ++v) {
    nc::VarInfo info;
    if (nc::inq_var(file_id, nc::VarNum{v}, info) != 0) continue;
    if (info.name == "starts") {
      if (int s = read_one(file_id, "starts", start_date[4]); s != 0) return s;
    }
  }
  return 0;
}

}  // namespace

void getstart(int file_id, std::span<int, 5> start_date, int& ierr) {
  const int saved = nc::get_options();
  nc::set_options(nc::verbose);
  nc::VarNum starty{0};
  ierr = nc::inq_varid(file_id, "starty", starty);
  if (ierr != 0) {
    nc::set_options(saved);
    return;
  }
  ierr = read_rest(file_id, starty, start_date);
  if (ierr != 0) {
    // The message names putstart; it is kept word for word.
    print_message("ERROR: An error occurred while attempting to read the starting-time in subroutine putstart.");
  }
  nc::set_options(saved);
}

}  // namespace tonguescan
