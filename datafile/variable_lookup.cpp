/*
 * Resolves a variable name to its number, name, axis count and axis lengths, the lengths coming
 * from a table of the file's dimensions. The outcome is returned as a VariableLookup with a status
 * beside it. look_up_or_close serves callers that give up on failure: it turns the outcome into a
 * message, restores the options and closes the file.
 */
#include "datafile/detail/variable_lookup.hpp"

#include <netcdf.h>

#include <vector>

#include "datafile/detail/dimension_table.hpp"
#include "datafile/detail/routine_end.hpp"
#include "datafile/status.hpp"

namespace tonguescan::detail {

VariableLookup look_up_variable(int file_id, std::string_view name, VariableShape& shape, int& status) {
  std::vector<DimensionEntry> table;
  // Read before the name is looked up, so a file whose dimensions cannot be read counts as
  // unreadable even if the name is missing too.
  if ((status = read_dimension_table(file_id, table)) != 0) return VariableLookup::unreadable;
  if ((status = nc::inq_varid(file_id, name, shape.var)) != 0) return VariableLookup::not_found;

  nc::VarInfo info;
  if ((status = nc::inq_var(file_id, shape.var, info)) != 0) return VariableLookup::unreadable;
  // Set before the type and axis tests, so a caller can still use the name of a variable those
  // tests turn down.
  shape.inquired = true;
  shape.name = info.name;
  if (info.type != nc::Type::float32) {
    // The inquiry succeeded and left status at 0, so the rejection needs a code of its own.
    status = tonguescan::status::outside_convention;
    return VariableLookup::not_float;
  }
  shape.ndim = static_cast<int>(info.dims.size());
  // Also protects the four-entry sizes array below: a fifth axis would be written past its end.
  if (shape.ndim > 4) {
    status = tonguescan::status::outside_convention;
    return VariableLookup::too_many_axes;
  }

  // Filled locally and copied only when complete, so a bad dimension number leaves shape.sizes
  // untouched. Axes the variable lacks get length 0.
  std::array<int, 4> sizes{};
  for (std::size_t i = 0; i < info.dims.size(); ++i) {
    const int number = static_cast<int>(info.dims[i]);
    // The table lists every dimension, so this only fails if the file
    // changed under us.
    if (number < 1 || static_cast<std::size_t>(number) > table.size()) {
      status = NC_EBADDIM;
      return VariableLookup::unreadable;
    }
    // Dimension numbers count from 1 and the table from 0, so dimension 3 is entry 2.
    sizes[i] = table[static_cast<std::size_t>(number - 1)].length;
  }
  shape.sizes = sizes;
  return VariableLookup::ok;
}

namespace {

std::string_view lookup_message(VariableLookup found, const LookupMessages& messages) {
  switch (found) {
    case VariableLookup::ok: return {};
    case VariableLookup::not_found: return messages.not_found;
    case VariableLookup::too_many_axes: return messages.too_many_axes;
    case VariableLookup::unreadable:
    // These two outcomes share the general read-failure message; the status still tells them
    // apart.
    case VariableLookup::not_float: break;
  }
  return messages.read_failure;
}

}  // namespace

bool look_up_or_close(int file_id, std::string_view name, int saved_options, const LookupMessages& messages,
                      VariableShape& shape, int& status) {
  const VariableLookup found = look_up_variable(file_id, name, shape, status);
  if (found == VariableLookup::ok) return true;
  fail_and_close(file_id, saved_options, lookup_message(found, messages));
  return false;
}

}  // namespace tonguescan::detail
