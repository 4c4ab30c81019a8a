#pragma once
// The layout of a constants file, for the two routines that write it: wricst
// into a new file and globcst into an existing one. Internal to the library;
// the layout itself is documented in wricst.hpp.

#include <array>
#include <cstddef>
#include <span>

#include "datafile/detail/nc_ops.hpp"

namespace tonguescan::detail {

struct DefinedVariable {
  nc::VarNum num{0};  // 0 when the definition failed
  bool ok = false;    // the definition succeeded
};

// The twenty variables, in the order they are defined.
inline constexpr std::size_t constants_variable_count = 20;
using ConstantsVariables = std::array<DefinedVariable, constants_variable_count>;

// Defines the dimensions "nx", "ny", "nz" (grid_record entries 1, 2 and 9,
// counted from 1) and the variables. The file must be in define mode. No
// status is tested: a failing call is handled by the option word in force,
// and a failed variable is marked so in the result.
ConstantsVariables define_constants(int file_id, std::span<const int, 14> grid_record);

// Whether "pollat", "latmin" and "latmax" are limited to [-90, 90] (wricst)
// or stored as given (globcst).
enum class LatitudeLimit { to_poles, none };
// What a write into a variable whose definition failed does: goes to the
// file with the number it has (wricst), or fails with NC_ENOTVAR without
// reaching the file, through the option word like any failed call (globcst).
enum class UndefinedWrite { attempt, refuse };

// Writes every variable once, in the file's order of values: aklev, bklev,
// aklay, bklay (entry 9 values each; a shorter span is refused), then the
// float scalars, then the int scalars. A failing write does not stop the
// others. Returns the status of the last write ("cstver"). The file must be
// in data mode.
int write_constants(int file_id, const ConstantsVariables& vars, std::span<const int, 14> grid_record,
                    std::span<const float> aklev, std::span<const float> bklev, std::span<const float> aklay,
                    std::span<const float> bklay, std::span<const int, 5> start_date, LatitudeLimit limit,
                    UndefinedWrite undefined);

}  // namespace tonguescan::detail
