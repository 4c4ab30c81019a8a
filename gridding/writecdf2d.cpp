#include "gridding/writecdf2d.hpp"
namespace tonguescan {
void writecdf2d(std::string_view, std::string_view, std::span<const float>, float, float, float, float, float, int,
                int, int, int) {}
}
