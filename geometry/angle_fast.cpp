#include "geometry/angle_fast.hpp"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <array>

#include "geometry/constants.hpp"

namespace tonguescan {

namespace {

// Floats in [1 - 2^-7, 1] are 1 - k 2^-24 for k = 0 .. 2^17; k is the
// difference of bit patterns from 1.0f.
constexpr std::uint32_t table_size = (1u << 17) + 1;
constexpr float table_low = 1.0f - 0x1p-7f;

std::uint32_t bits(float f) {
  std::uint32_t b;
  std::memcpy(&b, &f, sizeof b);
  return b;
}

const float* acos_table() {
  static std::array<float, table_size> table;
  static std::once_flag once;
  std::call_once(once, [] {
    const std::uint32_t one = bits(1.0f);
    for (std::uint32_t k = 0; k < table_size; ++k) {
      const std::uint32_t b = one - k;
      float x;
      std::memcpy(&x, &b, sizeof x);
      table[k] = acosf(x);
    }
  });
  return table.data();
}

inline float acos_of(float x, const float* table) {
  if (x >= table_low && x <= 1.0f) return table[bits(1.0f) - bits(x)];
  return acosf(x);
}

}  // namespace

UnitVector unit_vector(float x, float y) {
  const float a = sqrtf(x * x + y * y);
  if (!(a > 0.0f)) return {0.0f, 0.0f, true};
  return {x / a, y / a, false};
}

float angle_between(const UnitVector& u, const UnitVector& v) {
  if (u.zero || v.zero) return 0.0f;
  static const float* const table = acos_table();
  const float c = u.x * v.x + u.y * v.y;
  const float d = u.x * v.y - u.y * v.x;
  const float e = sqrtf(c * c + d * d);
  float rad;
  if (c >= 0.0f && d >= 0.0f) {
    rad = acos_of(c / e, table);
  } else if (c < 0.0f && d >= 0.0f) {
    rad = angle_pi - acos_of(fabsf(c) / e, table);
  } else if (c >= 0.0f && d < 0.0f) {
    rad = -acos_of(c / e, table);
  } else {
    rad = acos_of(fabsf(c) / e, table) - angle_pi;
  }
  return rad_to_deg * rad;
}

}  // namespace tonguescan
