#include "geometry/angle_fast.hpp"

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <mutex>

#include "geometry/constants.hpp"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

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

void walk_angles(const float* x, const float* y, float px, float py, int count, float* deg, float* scratch) {
  float* ux = scratch;
  float* uy = scratch + count;
  float* len = scratch + 2 * count;  // the float length; not above 0 marks a zero vector
  int k = 0;
#if defined(__SSE2__)
  const __m128 vpx = _mm_set1_ps(px), vpy = _mm_set1_ps(py);
  for (; k + 4 <= count; k += 4) {
    const __m128 dx = _mm_sub_ps(_mm_loadu_ps(x + k), vpx);
    const __m128 dy = _mm_sub_ps(_mm_loadu_ps(y + k), vpy);
    const __m128 a = _mm_sqrt_ps(_mm_add_ps(_mm_mul_ps(dx, dx), _mm_mul_ps(dy, dy)));
    _mm_storeu_ps(ux + k, _mm_div_ps(dx, a));
    _mm_storeu_ps(uy + k, _mm_div_ps(dy, a));
    _mm_storeu_ps(len + k, a);
  }
#endif
  for (; k < count; ++k) {
    const float dx = x[k] - px, dy = y[k] - py;
    const float a = sqrtf(dx * dx + dy * dy);
    ux[k] = dx / a;
    uy[k] = dy / a;
    len[k] = a;
  }
  static const float* const table = acos_table();
  const int steps = count - 1;
  k = 0;
#if defined(__SSE2__)
  alignas(16) float c4[4], d4[4], q4[4];
  for (; k + 4 <= steps; k += 4) {
    const __m128 ax = _mm_loadu_ps(ux + k), ay = _mm_loadu_ps(uy + k);
    const __m128 bx = _mm_loadu_ps(ux + k + 1), by = _mm_loadu_ps(uy + k + 1);
    const __m128 c = _mm_add_ps(_mm_mul_ps(ax, bx), _mm_mul_ps(ay, by));
    const __m128 d = _mm_sub_ps(_mm_mul_ps(ax, by), _mm_mul_ps(ay, bx));
    const __m128 e = _mm_sqrt_ps(_mm_add_ps(_mm_mul_ps(c, c), _mm_mul_ps(d, d)));
    const __m128 abs_c = _mm_andnot_ps(_mm_set1_ps(-0.0f), c);
    _mm_store_ps(c4, c);
    _mm_store_ps(d4, d);
    _mm_store_ps(q4, _mm_div_ps(abs_c, e));
    for (int l = 0; l < 4; ++l) {
      const int s = k + l;
      if (!(len[s] > 0.0f) || !(len[s + 1] > 0.0f)) {
        deg[s] = 0.0f;
        continue;
      }
      // c / e where c >= 0 (a -0 gives acos(-0) = acos(+0)), |c| / e elsewhere.
      const float q = q4[l], c1 = c4[l], d1 = d4[l];
      float rad;
      if (c1 >= 0.0f && d1 >= 0.0f) {
        rad = acos_of(q, table);
      } else if (c1 < 0.0f && d1 >= 0.0f) {
        rad = angle_pi - acos_of(q, table);
      } else if (c1 >= 0.0f && d1 < 0.0f) {
        rad = -acos_of(q, table);
      } else {
        rad = acos_of(q, table) - angle_pi;
      }
      deg[s] = rad_to_deg * rad;
    }
  }
#endif
  for (; k < steps; ++k) {
    const UnitVector u{ux[k], uy[k], !(len[k] > 0.0f)}, v{ux[k + 1], uy[k + 1], !(len[k + 1] > 0.0f)};
    deg[k] = angle_between(u, v);
  }
}

namespace {

// The scalar walk, lane after lane: the reference of the vector paths.
void run_sums_scalar(const float* x, const float* y, int count, const float* gx, const float* gy, int lanes,
                     float* sums) {
  for (int l = 0; l < lanes; ++l) {
    const UnitVector first = unit_vector(x[0] - gx[l], y[0] - gy[l]);
    UnitVector previous = first;
    UnitVector current = unit_vector(x[1] - gx[l], y[1] - gy[l]);
    float last = angle_between(previous, current);
    float sum = last;
    UnitVector at_run_end = count == 2 ? first : current;
    for (int k = 2; k < count; ++k) {
      previous = current;
      current = unit_vector(x[k] - gx[l], y[k] - gy[l]);
      if (k == count - 2) at_run_end = current;
      last = angle_between(previous, current);
      sum = last + sum;
    }
    sum = sum - last;
    sums[l] = angle_between(at_run_end, first) + sum;
  }
}

#if defined(__SSE2__)
void run_sums4(const float* x, const float* y, int count, const float* gx, const float* gy, int lanes, float* sums) {
  static const float* const table = acos_table();
  alignas(16) float px4[4] = {0, 0, 0, 0}, py4[4] = {0, 0, 0, 0};
  for (int l = 0; l < 4; ++l) {
    // Unused lanes repeat lane 0: their results are dropped.
    px4[l] = gx[l < lanes ? l : 0];
    py4[l] = gy[l < lanes ? l : 0];
  }
  const __m128 vpx = _mm_load_ps(px4), vpy = _mm_load_ps(py4);
  const __m128 zero = _mm_setzero_ps();
  const __m128 sign = _mm_set1_ps(-0.0f);
  const __m128 pi = _mm_set1_ps(angle_pi), to_deg = _mm_set1_ps(rad_to_deg);
  const __m128 low = _mm_set1_ps(table_low), one = _mm_set1_ps(1.0f);
  const __m128i one_bits = _mm_set1_epi32(static_cast<int>(bits(1.0f)));
  // The unit vector of point k for the four lanes, as unit_vector makes it;
  // `live` is all ones where the length is above 0.
  struct Unit {
    __m128 x, y, live;
  };
  auto unit = [&](int k) __attribute__((always_inline)) {
    const __m128 dx = _mm_sub_ps(_mm_set1_ps(x[k]), vpx);
    const __m128 dy = _mm_sub_ps(_mm_set1_ps(y[k]), vpy);
    const __m128 a = _mm_sqrt_ps(_mm_add_ps(_mm_mul_ps(dx, dx), _mm_mul_ps(dy, dy)));
    return Unit{_mm_div_ps(dx, a), _mm_div_ps(dy, a), _mm_cmpgt_ps(a, zero)};
  };
  auto select = [](__m128 mask, __m128 yes, __m128 no) __attribute__((always_inline)) {
    return _mm_or_ps(_mm_and_ps(mask, yes), _mm_andnot_ps(mask, no));
  };
  // angle_between, lane by lane: the quadrant formulas on the same c, d
  // and e, acos_of in scalar code, and +0 where either vector is zero.
  auto angle = [&](const Unit& u, const Unit& v) __attribute__((always_inline)) {
    const __m128 c = _mm_add_ps(_mm_mul_ps(u.x, v.x), _mm_mul_ps(u.y, v.y));
    const __m128 d = _mm_sub_ps(_mm_mul_ps(u.x, v.y), _mm_mul_ps(u.y, v.x));
    const __m128 e = _mm_sqrt_ps(_mm_add_ps(_mm_mul_ps(c, c), _mm_mul_ps(d, d)));
    // |c| / e is c / e where c >= 0, a -0 included (acos(-0) = acos(+0)).
    const __m128 q = _mm_div_ps(_mm_andnot_ps(sign, c), e);
    // acos_of for the four lanes: the table where every q lies in its range
    // (the common case: far cells see tiny angles), acos_of lane by lane
    // otherwise. The lanes are built in registers, not through memory,
    // which would stall on the wider load.
    __m128 a;
    const __m128 in_table = _mm_and_ps(_mm_cmpge_ps(q, low), _mm_cmple_ps(q, one));
    if (_mm_movemask_ps(in_table) == 0xf) {
      const __m128i k = _mm_sub_epi32(one_bits, _mm_castps_si128(q));
      const int k0 = _mm_cvtsi128_si32(k), k1 = _mm_cvtsi128_si32(_mm_shuffle_epi32(k, 0x55));
      const int k2 = _mm_cvtsi128_si32(_mm_shuffle_epi32(k, 0xaa)), k3 = _mm_cvtsi128_si32(_mm_shuffle_epi32(k, 0xff));
      a = _mm_set_ps(table[k3], table[k2], table[k1], table[k0]);
    } else {
      alignas(16) float q4[4];
      _mm_store_ps(q4, q);
      a = _mm_set_ps(acos_of(q4[3], table), acos_of(q4[2], table), acos_of(q4[1], table), acos_of(q4[0], table));
    }
    // The scalar tests in their order: c >= 0, d >= 0: a; c < 0, d >= 0:
    // pi - a; c >= 0, d < 0: -a; otherwise (also NaN): a - pi.
    const __m128 c_ge = _mm_cmpge_ps(c, zero), c_lt = _mm_cmplt_ps(c, zero);
    const __m128 d_ge = _mm_cmpge_ps(d, zero), d_lt = _mm_cmplt_ps(d, zero);
    __m128 rad = _mm_sub_ps(a, pi);
    rad = select(_mm_and_ps(c_ge, d_lt), _mm_xor_ps(a, sign), rad);
    rad = select(_mm_and_ps(c_lt, d_ge), _mm_sub_ps(pi, a), rad);
    rad = select(_mm_and_ps(c_ge, d_ge), a, rad);
    return _mm_and_ps(_mm_and_ps(u.live, v.live), _mm_mul_ps(to_deg, rad));
  };
  const Unit first = unit(0);
  Unit previous = first;
  Unit current = unit(1);
  __m128 last = angle(previous, current);
  __m128 sum = last;
  Unit at_run_end = count == 2 ? first : current;  // point count - 2
  for (int k = 2; k < count; ++k) {
    previous = current;
    current = unit(k);
    if (k == count - 2) at_run_end = current;
    last = angle(previous, current);
    sum = _mm_add_ps(last, sum);
  }
  sum = _mm_sub_ps(sum, last);
  sum = _mm_add_ps(angle(at_run_end, first), sum);
  alignas(16) float out[4];
  _mm_store_ps(out, sum);
  for (int l = 0; l < lanes; ++l) sums[l] = out[l];
}
#endif

#if defined(__x86_64__) && defined(__GNUC__)
#define TONGUESCAN_HAS_AVX2_PATH 1
// run_sums4 eight lanes wide, compiled for AVX2 alone (no FMA: every product
// and sum rounds on its own, as in the scalar code) and called only where
// cpuid reports AVX2. Each operation is the IEEE operation of run_sums4 on
// twice the lanes: add, sub, mul, div and sqrt round correctly at any
// width; the comparisons are the ordered, quiet forms, false for NaN as the
// scalar tests are; the table is read by a gather of the same entries.
__attribute__((target("avx2"))) void run_sums8(const float* x, const float* y, int count, const float* gx,
                                               const float* gy, int lanes, float* sums) {
  static const float* const table = acos_table();
  alignas(32) float px8[8], py8[8];
  for (int l = 0; l < 8; ++l) {
    // Unused lanes repeat lane 0: their results are dropped.
    px8[l] = gx[l < lanes ? l : 0];
    py8[l] = gy[l < lanes ? l : 0];
  }
  const __m256 vpx = _mm256_load_ps(px8), vpy = _mm256_load_ps(py8);
  const __m256 zero = _mm256_setzero_ps();
  const __m256 sign = _mm256_set1_ps(-0.0f);
  const __m256 pi = _mm256_set1_ps(angle_pi), to_deg = _mm256_set1_ps(rad_to_deg);
  const __m256 low = _mm256_set1_ps(table_low), one = _mm256_set1_ps(1.0f);
  const __m256i one_bits = _mm256_set1_epi32(static_cast<int>(bits(1.0f)));
  struct Unit {
    __m256 x, y, live;
  };
  auto unit = [&](int k) __attribute__((always_inline, target("avx2"))) {
    const __m256 dx = _mm256_sub_ps(_mm256_set1_ps(x[k]), vpx);
    const __m256 dy = _mm256_sub_ps(_mm256_set1_ps(y[k]), vpy);
    const __m256 a = _mm256_sqrt_ps(_mm256_add_ps(_mm256_mul_ps(dx, dx), _mm256_mul_ps(dy, dy)));
    return Unit{_mm256_div_ps(dx, a), _mm256_div_ps(dy, a), _mm256_cmp_ps(a, zero, _CMP_GT_OQ)};
  };
  auto angle = [&](const Unit& u, const Unit& v) __attribute__((always_inline, target("avx2"))) {
    const __m256 c = _mm256_add_ps(_mm256_mul_ps(u.x, v.x), _mm256_mul_ps(u.y, v.y));
    const __m256 d = _mm256_sub_ps(_mm256_mul_ps(u.x, v.y), _mm256_mul_ps(u.y, v.x));
    const __m256 e = _mm256_sqrt_ps(_mm256_add_ps(_mm256_mul_ps(c, c), _mm256_mul_ps(d, d)));
    const __m256 q = _mm256_div_ps(_mm256_andnot_ps(sign, c), e);
    __m256 a;
    const __m256 in_table = _mm256_and_ps(_mm256_cmp_ps(q, low, _CMP_GE_OQ), _mm256_cmp_ps(q, one, _CMP_LE_OQ));
    if (_mm256_movemask_ps(in_table) == 0xff) {
      a = _mm256_i32gather_ps(table, _mm256_sub_epi32(one_bits, _mm256_castps_si256(q)), 4);
    } else {
      alignas(32) float q8[8], a8[8];
      _mm256_store_ps(q8, q);
      for (int l = 0; l < 8; ++l) a8[l] = acos_of(q8[l], table);
      a = _mm256_load_ps(a8);
    }
    const __m256 c_ge = _mm256_cmp_ps(c, zero, _CMP_GE_OQ), c_lt = _mm256_cmp_ps(c, zero, _CMP_LT_OQ);
    const __m256 d_ge = _mm256_cmp_ps(d, zero, _CMP_GE_OQ), d_lt = _mm256_cmp_ps(d, zero, _CMP_LT_OQ);
    __m256 rad = _mm256_sub_ps(a, pi);
    rad = _mm256_blendv_ps(rad, _mm256_xor_ps(a, sign), _mm256_and_ps(c_ge, d_lt));
    rad = _mm256_blendv_ps(rad, _mm256_sub_ps(pi, a), _mm256_and_ps(c_lt, d_ge));
    rad = _mm256_blendv_ps(rad, a, _mm256_and_ps(c_ge, d_ge));
    return _mm256_and_ps(_mm256_and_ps(u.live, v.live), _mm256_mul_ps(to_deg, rad));
  };
  const Unit first = unit(0);
  Unit previous = first;
  Unit current = unit(1);
  __m256 last = angle(previous, current);
  __m256 sum = last;
  Unit at_run_end = count == 2 ? first : current;  // point count - 2
  for (int k = 2; k < count; ++k) {
    previous = current;
    current = unit(k);
    if (k == count - 2) at_run_end = current;
    last = angle(previous, current);
    sum = _mm256_add_ps(last, sum);
  }
  sum = _mm256_sub_ps(sum, last);
  sum = _mm256_add_ps(angle(at_run_end, first), sum);
  alignas(32) float out[8];
  _mm256_store_ps(out, sum);
  for (int l = 0; l < lanes; ++l) sums[l] = out[l];
}
#endif

}  // namespace

VectorWidth widest_vector_width() {
#if defined(TONGUESCAN_HAS_AVX2_PATH)
  static const bool avx2 = __builtin_cpu_supports("avx2");
  if (avx2) return VectorWidth::eight;
#endif
#if defined(__SSE2__)
  return VectorWidth::four;
#else
  return VectorWidth::scalar;
#endif
}

void run_sums(const float* x, const float* y, int count, const float* gx, const float* gy, int lanes, float* sums,
              VectorWidth width) {
#if defined(TONGUESCAN_HAS_AVX2_PATH)
  if (width == VectorWidth::eight) {
    run_sums8(x, y, count, gx, gy, lanes, sums);
    return;
  }
#endif
#if defined(__SSE2__)
  if (width != VectorWidth::scalar) {
    run_sums4(x, y, count, gx, gy, lanes, sums);
    return;
  }
#endif
  run_sums_scalar(x, y, count, gx, gy, lanes, sums);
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
