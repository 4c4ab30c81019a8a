#pragma once
// putdat for callers whose array carries no size (the explicit-length entry
// points): data must have room for the slice.

#include <string_view>

namespace tonguescan::detail {

void putdat_unsized(int file_id, std::string_view var_name, float time_value, int level, const float* data, int& ierr);

}  // namespace tonguescan::detail
