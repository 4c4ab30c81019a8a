#pragma once
// The common body of the single-value constants readers (getgrid,
// getdattyp, getpole, getmc2grid). Internal to the library.

#include <span>
#include <string_view>

namespace tonguescan::detail {

// Looks up every variable by name first, in order, then reads the first
// value (index 1) of each into the output of the same position, converted
// from the stored type. Returns the first failing status (0 when all
// succeed); outputs not yet read are left unchanged. Prints nothing and
// leaves the option word alone.
int read_scalars(int file_id, std::span<const std::string_view> names, std::span<float* const> outputs);
int read_scalars(int file_id, std::span<const std::string_view> names, std::span<int* const> outputs);

}  // namespace tonguescan::detail
