#include "gridding/streamer_to_grid.hpp"

namespace tonguescan {

void streamer_to_grid(std::span<float> grid, float, float, float, float, int, int, const float*, float*, const float*,
                      const float*, const int*, int, BandRule) {
  for (float& v : grid) v = 0.0f;  // placeholder until gridding lands
}

void contour_to_grid(std::span<float> grid, float, float, float, float, int, int, const float*, const float*, int) {
  for (float& v : grid) v = 0.0f;
}

}  // namespace tonguescan
