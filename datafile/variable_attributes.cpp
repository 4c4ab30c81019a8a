#include "datafile/variable_attributes.hpp"

#include <algorithm>

#include "datafile/layout.hpp"

namespace tonguescan::detail {

namespace {

constexpr int attributed_axes = 3;

}  // namespace

int read_variable_attributes(int file_id, nc::VarNum var, int axes, std::span<const AxisAttribute> order,
                             float& missing_value) {
  for (int i = 1; i <= std::min(axes, attributed_axes); ++i) {
    const auto k = static_cast<std::size_t>(i - 1);
    const char letter = layout::axis_letters[k];
    for (const AxisAttribute& attribute : order) {
      const std::string name = layout::axis_attribute(letter, attribute.what);
      if (int s = nc::get_att_float(file_id, var, name, attribute.values[k]); s != 0) return s;
    }
  }
  return nc::get_att_float(file_id, var, layout::missing_data, missing_value);
}

int write_variable_attributes(int file_id, nc::VarNum var, int axes, std::span<const AxisAttributeValue> order,
                              float missing_value) {
  for (int i = 1; i <= std::min(axes, attributed_axes); ++i) {
    const auto k = static_cast<std::size_t>(i - 1);
    const char letter = layout::axis_letters[k];
    for (const AxisAttributeValue& attribute : order) {
      const std::string name = layout::axis_attribute(letter, attribute.what);
      if (int s = nc::put_att_float(file_id, var, name, attribute.values[k]); s != 0) return s;
    }
  }
  return nc::put_att_float(file_id, var, layout::missing_data, missing_value);
}

}  // namespace tonguescan::detail
