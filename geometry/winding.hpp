#pragma once
// Exact decisions of angle-sum walks by winding numbers. Shared by the point
// test and the gridding; not part of the public interface.

#include <cmath>

namespace tonguescan {

// Why counting windings gives the walk's flag.
//
// The walk sums the float angles A_k that getangle gives between the float
// vectors u_k = (xc - px, yc - py) of consecutive walk points. For a closed
// walk (last point = first) whose vectors are not zero, the exact principal
// angles between the same float vectors add up to exactly 360 w, where w is
// the winding number of the polygon u_0, u_1, ... around the origin; w is
// found with exact orientation signs (products of floats are exact in
// double, and the sign of a difference of doubles is exact).
//
// Error of one float angle, with u = 2^-24 the unit roundoff. The lengths a
// and b carry a relative error below 2u, so each normalised vector is the
// exact unit vector scaled by 1 +- 3.1u and turned by at most u (its two
// components round independently by at most u). The products and sums give
// c and d within 2u of the exact cosine and sine (of the normalised vectors),
// which turns the pair (c, d) by at most 2.9u more: the angle phi of (c, d)
// is within 5u of the exact angle theta. e has a relative error below 2u and
// the division adds u, so the argument of acosf is cos(phi) (1 + eta) with
// |eta| <= 3.5u (and never above 1: e >= |c| in floats).
// - Where |sin| < 0.003, acos(cos(phi)(1 + eta)) differs from |phi| by at
//   most sqrt(2 |eta|) <= sqrt(7u) < 6.5e-4 rad.
// - Where |sin| >= s0, acos has slope at most 1/sqrt(s0^2 - 7u) there: the
//   error is below 5u + 3.5u / sqrt(s0^2 - 7u): < 7.2e-5 rad for s0 = 0.003,
//   < 2.3e-5 rad for s0 = 0.01.
// A wrong sign of d costs twice an angle below 5u near 0; near 180 degrees
// it would cost 360, so |sin| < 1e-5 with a negative cosine is left to the
// plain walk. acosf itself (an ulp), the float pi in the quadrant formulas
// and the scaling by 57.2957764 (5.4e-8 off 180/pi) add below 2e-6 rad.
// Each float addition rounds by at most half an ulp of a partial sum; a
// partial sum is the turn of u_k against u_0 plus 360 times the windings so
// far, so it is bounded by 360 (max |windings so far| + 2).
//
// When the bounds add up to less than 179 degrees, the float sum is below
// 180 in magnitude exactly when w = 0, which is the walk's flag.
inline constexpr double small_step_error_deg = 0.038;    // 6.5e-4 rad + 2e-6
inline constexpr double middle_step_error_deg = 0.0043;  // 7.2e-5 rad + 2e-6
inline constexpr double large_step_error_deg = 0.0015;   // 2.3e-5 rad + 2e-6
inline constexpr double max_total_error_deg = 179.0;

// Squared sine below which a step with a negative cosine counts as passing
// through the point: |sin| < 1.05e-5, a hundred times the 2u error of the
// float sine, so that outside it the float sine has the exact sign.
inline constexpr float through_point_sin2 = 1.1e-10f;
// Squared lengths outside [1e-12, 1e18] are left to the plain walk: below,
// getangle may see a zero vector or squares leave the normal range; above
// (|u| > 1e9), the product of two squared lengths (1e36) would come near
// the float range (3.4e38) and overflow.
inline constexpr float min_length2 = 1e-12f;
inline constexpr float max_length2 = 1e18f;
// How often a walk asks WindingCount::hopeless: rarely enough to cost
// nothing per step; the walk never needs fewer than 179 / 0.038 steps to
// get there.
inline constexpr int hopeless_check_steps = 256;

// Whether the error bounds above hold for the step u -> v: both vectors of
// ordinary length, and no nearly opposite pair.
inline bool step_is_clear(float ux, float uy, float vx, float vy) {
  const float nu = ux * ux + uy * uy;
  const float nv = vx * vx + vy * vy;
  if (!(nu >= min_length2 && nu <= max_length2) || !(nv >= min_length2 && nv <= max_length2)) return false;
  const float cross = ux * vy - uy * vx;
  const float dot = ux * vx + uy * vy;
  return !(dot < 0.0f && cross * cross < through_point_sin2 * (nu * nv));
}

// Accumulates one step u -> v; false when the step is left to the plain walk.
// The step is classified in float: the float cross product is within 3u |u||v|
// of the exact one, far inside the margins of the thresholds below; only the
// sign of a crossing needs the exact orientation, taken in double.
struct WindingCount {
  int winding = 0;
  int max_abs_winding = 0;
  int steps = 0;
  int small = 0, middle = 0;  // steps with |sin| < 0.003, < 0.01

  bool add(float ux, float uy, float vx, float vy) {
    if (!step_is_clear(ux, uy, vx, vy)) return false;
    // A repeated point: equal vectors normalise alike, d = 0 exactly, and
    // sqrtf(fl(c c)) = c in binary floating point, so getangle gives
    // acosf(1) = 0 exactly, and adding 0 rounds nothing: no step to count.
    if (ux == vx && uy == vy) return true;
    const float cross = ux * vy - uy * vx;
    const float sin2 = cross * cross;
    const float scale = (ux * ux + uy * uy) * (vx * vx + vy * vy);
    // Branch-free: the class of a step is as good as random.
    const int below_large = sin2 < 1.02e-4f * scale;
    const int below_middle = sin2 < 9.2e-6f * scale;
    small += below_middle;
    middle += below_large - below_middle;
    // Crossings of the positive x axis, signed by the orientation.
    const bool u_below = uy <= 0.0f, v_below = vy <= 0.0f;
    if (u_below != v_below) {
      const double exact =
          static_cast<double>(ux) * static_cast<double>(vy) - static_cast<double>(uy) * static_cast<double>(vx);
      if (u_below && exact > 0.0) ++winding;
      if (!u_below && exact < 0.0) --winding;
      const int w = winding < 0 ? -winding : winding;
      if (w > max_abs_winding) max_abs_winding = w;
    }
    ++steps;
    return true;
  }

  // Whether the bound can no longer hold: the error of the steps so far
  // alone reaches the limit, and every later step and addition only adds.
  // Walks stop there instead of counting to their end.
  bool hopeless() const {
    return small * small_step_error_deg + middle * middle_step_error_deg +
               (steps - small - middle) * large_step_error_deg >=
           max_total_error_deg;
  }

  // The flag (1 when w is not 0), or -1 when the bound does not prove it.
  // extra_additions: float additions beyond one per step, each of which may
  // lift a partial sum by up to 180 more degrees.
  int flag(int extra_additions = 0) const {
    const double partial_bound = 360.0 * (max_abs_winding + 2) + 180.0 * extra_additions;
    const double half_ulp = std::ldexp(1.0, std::ilogb(partial_bound) - 24);
    const double total = small * small_step_error_deg + middle * middle_step_error_deg +
                         (steps - small - middle) * large_step_error_deg + (steps + extra_additions) * half_ulp;
    if (!(total < max_total_error_deg)) return -1;
    return winding == 0 ? 0 : 1;
  }
};

}  // namespace tonguescan
