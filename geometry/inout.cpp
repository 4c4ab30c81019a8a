#include "geometry/inout.hpp"

#include <cmath>

#include "geometry/constants.hpp"
#include "geometry/geometry.hpp"

namespace tonguescan {

namespace {

// The walk's stride from point i: points far from (px, py) are skipped in
// steps that stay short against their distance.
inline int stride(float px, float py, const float* xc, const float* yc, int n, float maxseg, int i) {
  const float dx = fabsf(xc[i] - px);
  const float dy = fabsf(yc[i] - py);
  const float m = dy > dx ? dy : dx;
  long s = 1;
  if (m > 2.0f) {
    const float q = (m - 2.0f) / maxseg;
    if (!std::isfinite(q)) {
      s = 1;  // maxseg = 0: infinity does not round to a positive stride
    } else if (q >= static_cast<float>(n)) {
      s = n;  // clipped to the last point below; spares lroundf an out-of-range value
    } else {
      s = lroundf(q);
      if (!(s > 0)) s = 1;
    }
  }
  if (i + s >= n) s = n - i;
  return static_cast<int>(s);
}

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
// Error of one float angle, with u = 2^-24: the normalised vectors carry a
// relative error of at most 3u per component, the cosine c and sine d at
// most 8u absolute, e = |(c, d)| is 1 within 14u, so c/e is within
// 23u < 1.4e-6 of the exact cosine. Where |sin| >= 0.01 the arc cosine
// magnifies that at most 1/sqrt(1e-4 - 2.8e-6) times: < 1.5e-4 rad. Where
// |sin| < 0.01 the arc cosine is 1/2-Hoelder with constant 2.3: < 2.8e-3 rad
// (a wrong sign of d costs twice an angle below 5e-7 rad near 0; near 180
// degrees a wrong sign would cost 360, so |sin| < 1e-5 with a negative
// cosine is left to the plain walk). acosf itself and the scaling by
// 57.2957764 (5.4e-8 off 180/pi) add below 3e-5 degrees. Each float
// addition rounds by at most half an ulp of a partial sum; a partial sum is
// the turn of u_k against u_0 plus 360 times the windings so far, so it is
// bounded by 360 (max |windings so far| + 2).
//
// When the bounds add up to less than 179 degrees, the float sum is below
// 180 in magnitude exactly when w = 0, which is the walk's flag.
constexpr double small_step_error_deg = 0.161;   // 2.8e-3 rad + rounding
constexpr double large_step_error_deg = 0.0087;  // 1.5e-4 rad + rounding
constexpr double max_total_error_deg = 179.0;

// Accumulates one step u -> v; false when the step is left to the plain walk.
struct WindingCount {
  int winding = 0;
  int max_abs_winding = 0;
  int steps = 0;
  double step_error_deg = 0.0;

  bool add(float ux, float uy, float vx, float vy) {
    const double uxd = ux, uyd = uy, vxd = vx, vyd = vy;
    const double nu = uxd * uxd + uyd * uyd;
    const double nv = vxd * vxd + vyd * vyd;
    // Zero or tiny vectors: getangle gives 0 or squares leave the normal range.
    if (!(nu >= 1e-20) || !(nv >= 1e-20)) return false;
    const double cross = uxd * vyd - uyd * vxd;
    const double dot = uxd * vxd + uyd * vyd;
    const double sin2 = cross * cross;
    const double scale = nu * nv;
    if (dot < 0.0 && sin2 < 1e-10 * 1.01 * scale) return false;  // nearly through the point
    step_error_deg += sin2 >= 1.01e-4 * scale ? large_step_error_deg : small_step_error_deg;
    // Crossings of the positive x axis, signed by the orientation.
    if (uy <= 0.0f) {
      if (vy > 0.0f && cross > 0.0) ++winding;
    } else if (vy <= 0.0f && cross < 0.0) {
      --winding;
    }
    const int w = winding < 0 ? -winding : winding;
    if (w > max_abs_winding) max_abs_winding = w;
    ++steps;
    return true;
  }

  // The flag, or -1 when the bound does not prove it.
  int flag() const {
    const double partial_bound = 360.0 * (max_abs_winding + 2);
    const double half_ulp = std::ldexp(1.0, std::ilogb(partial_bound) - 24);
    const double total = step_error_deg + steps * half_ulp;
    if (!(total < max_total_error_deg)) return -1;
    return winding == 0 ? 0 : 1;
  }
};

int winding_flag(float px, float py, const float* xc, const float* yc, int n, float maxseg) {
  if (xc[n] != xc[1] || yc[n] != yc[1]) return -1;  // an open walk has no winding number
  WindingCount count;
  int i = 1;
  do {
    const int next = i + stride(px, py, xc, yc, n, maxseg, i);
    if (!count.add(xc[i] - px, yc[i] - py, xc[next] - px, yc[next] - py)) return -1;
    i = next;
  } while (i < n);
  return count.flag();
}

}  // namespace

void check_point_inout_fast(int& flag, float px, float py, const float* xc, const float* yc, int n, float maxseg) {
  const int f = winding_flag(px, py, xc, yc, n, maxseg);
  if (f < 0) {
    check_point_inout(flag, px, py, xc, yc, n, maxseg);
  } else {
    flag = f;
  }
}

void check_point_inout(int& flag, float px, float py, const float* xc, const float* yc, int n, float maxseg) {
  float sum = 0.0f;
  int i = 1;
  do {
    const int next = i + stride(px, py, xc, yc, n, maxseg, i);
    float angle;
    getangle(xc[i] - px, yc[i] - py, xc[next] - px, yc[next] - py, angle);
    sum = angle + sum;
    i = next;
  } while (i < n);
  flag = fabsf(sum) < winding_split_deg ? 0 : 1;
}

void check_line_inout(int& flag, float x1, float y1, float x2, float y2, const float* xc, const float* yc, int n,
                      float maxseg, ChordSide side, Algorithm algorithm) {
  const int wrong = side == ChordSide::inside ? 0 : 1;
  for (int i = 1; i <= 20; ++i) {
    const float t = static_cast<float>(i) / 21.0f;
    const float px = t * (x2 - x1) + x1;
    const float py = t * (y2 - y1) + y1;
    int point_flag = 0;
    if (algorithm == Algorithm::fast) {
      check_point_inout_fast(point_flag, px, py, xc, yc, n, maxseg);
    } else {
      check_point_inout(point_flag, px, py, xc, yc, n, maxseg);
    }
    if (point_flag == wrong) {
      flag = 0;
      return;
    }
  }
  flag = 1;
}

void check_line_inout_fast(int& flag, float x1, float y1, float x2, float y2, const float* xc, const float* yc, int n,
                           float maxseg, ChordSide side, int& first_sample) {
  const int wrong = side == ChordSide::inside ? 0 : 1;
  if (first_sample < 1 || first_sample > 20) first_sample = 1;
  const int start = first_sample;
  for (int k = 0; k < 20; ++k) {
    const int i = k == 0 ? start : (k <= start - 1 ? k : k + 1);
    const float t = static_cast<float>(i) / 21.0f;
    const float px = t * (x2 - x1) + x1;
    const float py = t * (y2 - y1) + y1;
    int point_flag = 0;
    check_point_inout_fast(point_flag, px, py, xc, yc, n, maxseg);
    if (point_flag == wrong) {
      first_sample = i;
      flag = 0;
      return;
    }
  }
  flag = 1;
}

}  // namespace tonguescan
