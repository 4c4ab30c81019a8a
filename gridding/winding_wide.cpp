#include "gridding/winding_wide.hpp"

#include "geometry/winding.hpp"

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define TONGUESCAN_WINDING_WALK8 1
#endif

namespace tonguescan {

int winding_walk(const float* x, const float* y, int first, int last, float gx, float gy) {
  WindingCount count;
  bool proved = true;
  for (int k = first; k < last && proved; ++k) proved = count.add(x[k] - gx, y[k] - gy, x[k + 1] - gx, y[k + 1] - gy);
  if (proved) proved = count.add(x[last] - gx, y[last] - gy, x[first] - gx, y[first] - gy);
  return proved ? count.flag(2) : -1;
}

#if defined(TONGUESCAN_WINDING_WALK8)

bool winding_walk8_built() { return true; }

// Why the lanes give the scalar walk's flags.
// 1. Each lane does, step by step, the float operations of
//    step_is_clear and WindingCount::add in their order (the same
//    products, sums and differences; nu * nv is the scalar `scale`), with
//    IEEE single precision that rounds alike at any width, compiled for
//    AVX2 alone so that no multiply-add is fused. The comparisons are the
//    ordered quiet ones: false for NaN, as in the scalar tests.
// 2. The scalar walk stops at its first step that is not clear, with -1.
//    A lane here goes on to the end, but its counts no longer matter: it
//    is -1 too. A lane's counts depend on its own steps only.
// 3. A step with equal vectors counts nothing in the scalar walk (no step,
//    no class, and no crossing, since both vectors lie on one side); here
//    it is masked out of every count.
// 4. The sign of a crossing is taken from the double products, as in the
//    scalar walk: floats convert exactly, their products are exact in
//    double (24 + 24 bits), and the rounded difference keeps the sign.
// 5. |winding| is folded into its maximum after every step; it changes
//    only at crossings, where the scalar walk folds it, so the maxima agree.
// 6. flag(2) is then computed by WindingCount itself from the lane's counts.
__attribute__((target("avx2"))) void winding_walk8(const float* x, const float* y, int first, int last, const float* gx,
                                                   const float* gy, int lanes, int* flags) {
  alignas(32) float px8[8], py8[8];
  for (int l = 0; l < 8; ++l) {
    px8[l] = gx[l < lanes ? l : 0];
    py8[l] = gy[l < lanes ? l : 0];
  }
  const __m256 vgx = _mm256_load_ps(px8), vgy = _mm256_load_ps(py8);
  const __m256 zero = _mm256_setzero_ps();
  const __m256 lo = _mm256_set1_ps(min_length2), hi = _mm256_set1_ps(max_length2);
  const __m256 through = _mm256_set1_ps(through_point_sin2);
  const __m256 large = _mm256_set1_ps(1.02e-4f), middle_limit = _mm256_set1_ps(9.2e-6f);
  const __m256d zero_d = _mm256_setzero_pd();
  __m256i winding = _mm256_setzero_si256(), max_winding = winding, steps = winding, small = winding, middle = winding;
  __m256 bad = zero;
  const auto step = [&](int a, int b) __attribute__((always_inline, target("avx2"))) {
    const __m256 ux = _mm256_sub_ps(_mm256_set1_ps(x[a]), vgx), uy = _mm256_sub_ps(_mm256_set1_ps(y[a]), vgy);
    const __m256 vx = _mm256_sub_ps(_mm256_set1_ps(x[b]), vgx), vy = _mm256_sub_ps(_mm256_set1_ps(y[b]), vgy);
    const __m256 nu = _mm256_add_ps(_mm256_mul_ps(ux, ux), _mm256_mul_ps(uy, uy));
    const __m256 nv = _mm256_add_ps(_mm256_mul_ps(vx, vx), _mm256_mul_ps(vy, vy));
    const __m256 ordinary =
        _mm256_and_ps(_mm256_and_ps(_mm256_cmp_ps(nu, lo, _CMP_GE_OQ), _mm256_cmp_ps(nu, hi, _CMP_LE_OQ)),
                      _mm256_and_ps(_mm256_cmp_ps(nv, lo, _CMP_GE_OQ), _mm256_cmp_ps(nv, hi, _CMP_LE_OQ)));
    const __m256 cross = _mm256_sub_ps(_mm256_mul_ps(ux, vy), _mm256_mul_ps(uy, vx));
    const __m256 dot = _mm256_add_ps(_mm256_mul_ps(ux, vx), _mm256_mul_ps(uy, vy));
    const __m256 sin2 = _mm256_mul_ps(cross, cross);
    const __m256 scale = _mm256_mul_ps(nu, nv);
    const __m256 passes = _mm256_and_ps(_mm256_cmp_ps(dot, zero, _CMP_LT_OQ),
                                        _mm256_cmp_ps(sin2, _mm256_mul_ps(through, scale), _CMP_LT_OQ));
    const __m256 clear = _mm256_andnot_ps(passes, ordinary);
    bad = _mm256_or_ps(bad, _mm256_xor_ps(clear, _mm256_castsi256_ps(_mm256_set1_epi32(-1))));
    const __m256 same = _mm256_and_ps(_mm256_cmp_ps(ux, vx, _CMP_EQ_OQ), _mm256_cmp_ps(uy, vy, _CMP_EQ_OQ));
    const __m256i counted = _mm256_castps_si256(_mm256_andnot_ps(same, clear));
    const __m256i below_large = _mm256_castps_si256(_mm256_cmp_ps(sin2, _mm256_mul_ps(large, scale), _CMP_LT_OQ));
    const __m256i below_middle =
        _mm256_castps_si256(_mm256_cmp_ps(sin2, _mm256_mul_ps(middle_limit, scale), _CMP_LT_OQ));
    // Masks are -1 where true: subtracting one counts one.
    steps = _mm256_sub_epi32(steps, counted);
    small = _mm256_sub_epi32(small, _mm256_and_si256(counted, below_middle));
    middle = _mm256_sub_epi32(middle, _mm256_and_si256(counted, _mm256_andnot_si256(below_middle, below_large)));
    const __m256 u_below = _mm256_cmp_ps(uy, zero, _CMP_LE_OQ), v_below = _mm256_cmp_ps(vy, zero, _CMP_LE_OQ);
    const __m256i crossing = _mm256_and_si256(counted, _mm256_castps_si256(_mm256_xor_ps(u_below, v_below)));
    if (_mm256_testz_si256(crossing, crossing)) return;
    const auto exact = [&](__m128 a, __m128 b, __m128 c, __m128 d) __attribute__((always_inline, target("avx2"))) {
      return _mm256_sub_pd(_mm256_mul_pd(_mm256_cvtps_pd(a), _mm256_cvtps_pd(b)),
                           _mm256_mul_pd(_mm256_cvtps_pd(c), _mm256_cvtps_pd(d)));
    };
    const __m256d e_lo = exact(_mm256_castps256_ps128(ux), _mm256_castps256_ps128(vy), _mm256_castps256_ps128(uy),
                               _mm256_castps256_ps128(vx));
    const __m256d e_hi = exact(_mm256_extractf128_ps(ux, 1), _mm256_extractf128_ps(vy, 1), _mm256_extractf128_ps(uy, 1),
                               _mm256_extractf128_ps(vx, 1));
    // The signs of the eight exact values as float masks, lanes in order.
    const auto to_mask = [&](__m256d m_lo, __m256d m_hi) __attribute__((always_inline, target("avx2"))) {
      const __m128 lo4 = _mm256_cvtpd_ps(_mm256_and_pd(m_lo, _mm256_set1_pd(1.0)));
      const __m128 hi4 = _mm256_cvtpd_ps(_mm256_and_pd(m_hi, _mm256_set1_pd(1.0)));
      return _mm256_cmp_ps(_mm256_set_m128(hi4, lo4), _mm256_setzero_ps(), _CMP_NEQ_OQ);
    };
    const __m256 positive = to_mask(_mm256_cmp_pd(e_lo, zero_d, _CMP_GT_OQ), _mm256_cmp_pd(e_hi, zero_d, _CMP_GT_OQ));
    const __m256 negative = to_mask(_mm256_cmp_pd(e_lo, zero_d, _CMP_LT_OQ), _mm256_cmp_pd(e_hi, zero_d, _CMP_LT_OQ));
    const __m256i up = _mm256_and_si256(crossing, _mm256_castps_si256(_mm256_and_ps(u_below, positive)));
    const __m256i down = _mm256_and_si256(crossing, _mm256_castps_si256(_mm256_andnot_ps(u_below, negative)));
    winding = _mm256_add_epi32(_mm256_sub_epi32(winding, up), down);
    max_winding = _mm256_max_epi32(max_winding, _mm256_abs_epi32(winding));
  };
  for (int k = first; k < last; ++k) step(k, k + 1);
  step(last, first);
  alignas(32) int w8[8], m8[8], s8[8], sm8[8], mi8[8], b8[8];
  _mm256_store_si256(reinterpret_cast<__m256i*>(w8), winding);
  _mm256_store_si256(reinterpret_cast<__m256i*>(m8), max_winding);
  _mm256_store_si256(reinterpret_cast<__m256i*>(s8), steps);
  _mm256_store_si256(reinterpret_cast<__m256i*>(sm8), small);
  _mm256_store_si256(reinterpret_cast<__m256i*>(mi8), middle);
  _mm256_store_si256(reinterpret_cast<__m256i*>(b8), _mm256_castps_si256(bad));
  for (int l = 0; l < lanes; ++l) {
    if (b8[l] != 0) {
      flags[l] = -1;
      continue;
    }
    WindingCount count;
    count.winding = w8[l];
    count.max_abs_winding = m8[l];
    count.steps = s8[l];
    count.small = sm8[l];
    count.middle = mi8[l];
    flags[l] = count.flag(2);
  }
}

#else

bool winding_walk8_built() { return false; }

void winding_walk8(const float*, const float*, int, int, const float*, const float*, int, int* flags) { flags[0] = -1; }

#endif

}  // namespace tonguescan
