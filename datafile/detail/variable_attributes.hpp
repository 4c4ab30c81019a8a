#pragma once
// The attributes of a data-file variable: per axis x, y, z "<letter>min",
// "<letter>max" and "<letter>stag", then "missing_data". Internal to the
// library; the routines differ only in the order of the three per-axis
// attributes, so that order is the caller's.

#include <span>
#include <string_view>

#include "datafile/detail/nc_ops.hpp"

namespace tonguescan::detail {

// One per-axis attribute ("min", "max" or "stag") and its values for the
// axes x, y, z (entry 0 for x).
struct AxisAttribute {
  std::string_view what;
  std::span<float> values;
};
struct AxisAttributeValue {
  std::string_view what;
  std::span<const float> values;
};

// For each axis 1..axes (at most 3; none when axes <= 0) the attributes of
// `order` in that order, axis by axis, then "missing_data". Each attribute
// is one float. The first failing status (0 when all succeed); reading stops
// there and values not yet read are left as they are. Prints nothing and
// leaves the option word alone.
int read_variable_attributes(int file_id, nc::VarNum var, int axes, std::span<const AxisAttribute> order,
                             float& missing_value);
int write_variable_attributes(int file_id, nc::VarNum var, int axes, std::span<const AxisAttributeValue> order,
                              float missing_value);

}  // namespace tonguescan::detail
