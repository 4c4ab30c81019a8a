/*
 * Creates, opens and closes data files through the nc:: calls, handing their status back as ierr.
 * crecdf checks its arguments before it touches the option word or the disk, then creates the
 * file, writes the global attributes and publishes the id only once all of that has worked. The
 * two open routines share one helper and differ only in the mode.
 */
#include "datafile/lifecycle.hpp"

#include <string>

#include "datafile/detail/layout.hpp"
#include "datafile/detail/message.hpp"
#include "datafile/detail/nc_call.hpp"
#include "datafile/detail/nc_ops.hpp"
#include "datafile/status.hpp"
#include "datafile/text_field.hpp"

namespace tonguescan {

namespace {

// Domain attributes and the constants name; the first failing status.
int write_global_attributes(int id, std::span<const float> domain_min, std::span<const float> domain_max, int ndim,
                            std::string_view constants_name) {
  // Indexes the spans unchecked, relying on crecdf having checked ndim and both sizes. With ndim =
  // 2 it writes domxmin, domxmax, domymin, domymax.
  for (int i = 1; i <= ndim; ++i) {
    auto k = static_cast<std::size_t>(i - 1);
    const char letter = layout::domain_letters[k];
    if (int s = nc::put_att_float(id, nc::global, layout::domain_attribute(letter, "min"), domain_min[k]); s != 0) {
      return s;
    }
    if (int s = nc::put_att_float(id, nc::global, layout::domain_attribute(letter, "max"), domain_max[k]); s != 0) {
      return s;
    }
  }
  if (!equal_padded(constants_name, layout::no_constants_file)) {
    int s = nc::put_att_text(id, nc::global, layout::constants_file_name, trim_blanks(constants_name));
    if (s != 0) return s;
  }
  // A newly created file is in define mode; data can be written only after this call, so its
  // failure counts as a failed create.
  return nc::enddef(id);
}

void open_data_file(std::string_view filename, nc::OpenMode mode, int& file_id, int& ierr) {
  nc::set_options(nc::verbose);
  int id = -1;
  ierr = nc::open(trim_blanks_and_nuls(filename), mode, id);
  file_id = ierr == 0 ? id : -1;
}

}  // namespace

void crecdf(std::string_view filename, int& file_id, std::span<const float> domain_min,
            std::span<const float> domain_max, int ndim, std::string_view constants_name, int& ierr) {
  // Set first so that each early return leaves -1.
  file_id = -1;
  if (ndim < 0 || ndim > 4) {
    print_message("*ERROR*: When calling crecdf, the number of domain dimensions must be between 0 and 4.");
    ierr = status::crecdf_bad_argument;
    return;
  }
  // The casts need the range check above: a negative ndim would become a huge size_t.
  if (domain_min.size() < static_cast<std::size_t>(ndim) || domain_max.size() < static_cast<std::size_t>(ndim)) {
    print_message("*ERROR*: When calling crecdf, the domain bounds must hold ndim values.");
    ierr = status::crecdf_bad_argument;
    return;
  }
  const int saved = nc::get_options();
  nc::set_options(nc::verbose);
  ierr = 0;

  int id = -1;
  int status = nc::create(trim_blanks(filename), id);
  if (status == 0) status = write_global_attributes(id, domain_min, domain_max, ndim, constants_name);
  if (status != 0) {
    print_message("ERROR: An error occurred while attempting to create the data file in subroutine crecdf.");
    // Restored before the close, so a failing close is handled as the caller's word says; its
    // status is dropped in favour of the first failure.
    nc::set_options(saved);
    // A create that failed left nothing open; closing its id could only fail
    // and, under a fatal option word, end the process.
    if (id != -1) nc::close(id);
    ierr = status;
    return;
  }
  nc::set_options(saved);
  file_id = id;
}

void cdfwopn(std::string_view filename, int& file_id, int& ierr) {
  open_data_file(filename, nc::OpenMode::read_write, file_id, ierr);
}

void cdfopn(std::string_view filename, int& file_id, int& ierr) {
  open_data_file(filename, nc::OpenMode::read_only, file_id, ierr);
}

void clscdf(int file_id, int& ierr) {
  const int saved = nc::get_options();
  // Without the fatal bit a failing close returns here, so the restore below still runs.
  nc::set_options(nc::verbose);
  ierr = nc::close(file_id);
  nc::set_options(saved);
}

int set_record_prefill(int file_id, bool prefill) { return nc::set_prefill(file_id, prefill); }

}  // namespace tonguescan
