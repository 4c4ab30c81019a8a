/*
 * Moves the float attributes of a variable to or from the file through one shared loop, which
 * builds each name from an axis letter and an attribute kind. The caller's list fixes the order
 * within an axis, and the missing-data value comes last. The first failure ends the transfer, and
 * what was moved before it stays.
 */
#include "datafile/detail/variable_attributes.hpp"

#include <algorithm>
#include <string>

#include "datafile/detail/layout.hpp"

namespace tonguescan::detail {

namespace {

// A fourth axis carries none of these attributes; the limit also bounds the index into the letters
// and the per-axis values.
constexpr int attributed_axes = 3;

// transfer(name, value) for every per-axis attribute, axis by axis, in the
// given order; the first failing status.
template <class Attribute, class Transfer>
int each_axis_attribute(int axes, std::span<const Attribute> order, Transfer transfer) {
  // With axes at 0 or below nothing is transferred here, and only the missing-data value follows.
  for (int i = 1; i <= std::min(axes, attributed_axes); ++i) {
    const auto k = static_cast<std::size_t>(i - 1);
    const char letter = layout::axis_letters[k];
    for (const Attribute& attribute : order) {
      if (int s = transfer(layout::axis_attribute(letter, attribute.what), attribute.values[k]); s != 0) return s;
    }
  }
  return 0;
}

}  // namespace

int read_variable_attributes(int file_id, nc::VarNum var, int axes, std::span<const AxisAttribute> order,
                             float& missing_value) {
  // value is a reference, so each read lands directly in the storage the list entry refers to.
  const int s = each_axis_attribute(
      axes, order, [&](const std::string& name, float& value) { return nc::get_att_float(file_id, var, name, value); });
  return s != 0 ? s : nc::get_att_float(file_id, var, layout::missing_data, missing_value);
}

int write_variable_attributes(int file_id, nc::VarNum var, int axes, std::span<const AxisAttributeValue> order,
                              float missing_value) {
  const int s = each_axis_attribute(
      axes, order, [&](const std::string& name, float value) { return nc::put_att_float(file_id, var, name, value); });
  return s != 0 ? s : nc::put_att_float(file_id, var, layout::missing_data, missing_value);
}

}  // namespace tonguescan::detail
