#include "datafile/detail/file_summary.hpp"

#include "datafile/detail/caller_array.hpp"
#include "datafile/detail/layout.hpp"
#include "datafile/detail/message.hpp"
#include "datafile/detail/nc_call.hpp"
#include "datafile/detail/nc_ops.hpp"
#include "datafile/status.hpp"

namespace tonguescan::detail {

namespace {

// The attribute is read into a field of this length, whatever the caller's.
constexpr std::size_t constants_name_length = 80;

}  // namespace

void open_with_summary(const SummaryKind& kind, std::string_view filename, int& file_id, std::span<float> domain_min,
                       std::span<float> domain_max, int& ndim, TextFieldArray var_names, int& var_count,
                       TextField constants_name, int& ierr) {
  const int saved = nc::get_options();
  nc::set_options(nc::verbose);
  ierr = 0;

  const std::string_view path = trim_blanks(filename);
  int id = -1;
  bool opened = false;
  auto fail = [&](int status) {
    print_message("ERROR: An error occurred while attempting to read the data file in subroutine opncdf.");
    if (opened) nc::close(id);
    nc::set_options(saved);
    file_id = -1;
    ierr = status;
  };

  int status = 1;
  if (kind.try_writable_first) status = nc::open(path, nc::OpenMode::read_write, id);
  if (status != 0) status = nc::open(path, nc::OpenMode::read_only, id);
  // A failed open leaves no file: closing whatever number file_id held
  // could close another file of the caller.
  if (status != 0) return fail(status);
  opened = true;
  file_id = id;

  int ndims = 0, nvars = 0, ngatts = 0;
  nc::DimNum unlimited{0};
  if (int s = nc::inq(id, ndims, nvars, ngatts, unlimited); s != 0) return fail(s);
  var_count = nvars;
  if (static_cast<std::size_t>(nvars) > var_names.size()) {
    ierr = report_caller_array_too_small(kind.routine);
    nc::set_options(saved);
    return;
  }
  for (int i = 1; i <= nvars; ++i) {
    nc::VarInfo info;
    if (int s = nc::inq_var(id, nc::VarNum{i}, info); s != 0) return fail(s);
    var_names[static_cast<std::size_t>(i - 1)].assign(info.name);
    // Only float variables on at most four axes belong to the convention.
    if (info.type != nc::Type::float32 || info.dims.size() > 4) return fail(status::outside_convention);
  }

  int axes = 0;
  for (int j = 1; j <= kind.domain_axes; ++j) {
    // A missing domain attribute is how the number of axes shows: not worth
    // a diagnostic.
    nc::set_options(0);
    const char letter = layout::domain_letters[static_cast<std::size_t>(j - 1)];
    const auto k = static_cast<std::size_t>(j - 1);
    if (nc::get_att_float(id, nc::global, layout::domain_attribute(letter, "min"), domain_min[k]) != 0) break;
    if (int s = nc::get_att_float(id, nc::global, layout::domain_attribute(letter, "max"), domain_max[k]); s != 0) {
      return fail(s);
    }
    axes = j;
  }
  ndim = axes;
  nc::set_options(nc::verbose);

  PaddedText<constants_name_length> name;
  ierr = nc::get_att_text(id, nc::global, layout::constants_file_name, name.field());
  if (ierr == 0) {
    constants_name.assign(name.view());
  } else if (constants_name.length() >= 1) {
    constants_name.assign(layout::no_constants_file);
  }
  nc::set_options(saved);
}

}  // namespace tonguescan::detail
