#pragma once
// Temporary stand-in until the data-file writer lands.
#include <span>
#include <string_view>
namespace tonguescan {
void writecdf2d(std::string_view file_name, std::string_view var_name, std::span<const float> field, float time,
                float dx, float dy, float lon0, float lat0, int nx, int ny, int create_flag, int define_flag);
}
