#include "geometry/inout.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include "geometry/angle_fast.hpp"

#include "geometry/constants.hpp"
#include "geometry/contour_index.hpp"
#include "geometry/geometry.hpp"
#include "geometry/winding.hpp"

namespace tonguescan {

namespace {

// lroundf for 0 <= q < 2^31, without the library call that would sit on the
// walk's critical path: q - trunc(q) is exact, so the half is seen exactly.
inline long round_half_away(float q) {
  const long t = static_cast<long>(q);
  return q - static_cast<float>(t) >= 0.5f ? t + 1 : t;
}

// The walk's stride from point i: points far from (px, py) are skipped in
// steps that stay short against their distance.
// dx, dy: the point's offsets from walk point i.
inline int stride_at(float dx, float dy, int n, float maxseg, int i) {
  dx = fabsf(dx);
  dy = fabsf(dy);
  const float m = dy > dx ? dy : dx;
  long s = 1;
  if (m > 2.0f) {
    const float q = (m - 2.0f) / maxseg;
    if (!std::isfinite(q)) {
      s = 1;  // maxseg = 0: infinity does not round to a positive stride
    } else if (q >= static_cast<float>(n)) {
      s = n;  // clipped to the last point below; spares lroundf an out-of-range value
    } else {
      s = round_half_away(q);
      if (!(s > 0)) s = 1;
    }
  }
  if (i + s >= n) s = n - i;
  return static_cast<int>(s);
}

inline int stride(float px, float py, const float* xc, const float* yc, int n, float maxseg, int i) {
  return stride_at(xc[i] - px, yc[i] - py, n, maxseg, i);
}

int winding_flag(float px, float py, const float* xc, const float* yc, int n, float maxseg) {
  if (xc[n] != xc[1] || yc[n] != yc[1]) return -1;  // an open walk has no winding number
  WindingCount count;
  int i = 1;
  do {
    const int next = i + stride(px, py, xc, yc, n, maxseg, i);
    if (!count.add(xc[i] - px, yc[i] - py, xc[next] - px, yc[next] - py)) return -1;
    if (count.steps % hopeless_check_steps == 0 && count.hopeless()) return -1;
    i = next;
  } while (i < n);
  return count.flag();
}

// check_point_inout's flag from the same float sum, term for term: the
// walk's points are gathered first (the same strides from the same
// vectors), their angles come from walk_angles (getangle bit for bit), and
// the sum is taken in the walk's order with the same float additions. This
// is the plain walk, only cheaper per step; it answers where no bound
// proves the flag, as on contours with a long step, whose strides stay
// short everywhere.
void exact_walk(int& flag, float px, float py, const float* xc, const float* yc, int n, float maxseg) {
  thread_local std::vector<float> wx, wy, deg, scratch;
  if (wx.size() < static_cast<std::size_t>(n) + 1) {
    wx.resize(static_cast<std::size_t>(n) + 1);
    wy.resize(static_cast<std::size_t>(n) + 1);
    deg.resize(static_cast<std::size_t>(n) + 1);
    scratch.resize(3 * (static_cast<std::size_t>(n) + 1));
  }
  // Every step but a last zero stride (n = 1) advances by at least one, so
  // the walk visits at most n + 1 points.
  int count = 0;
  int i = 1;
  wx[0] = xc[1];
  wy[0] = yc[1];
  do {
    const int next = i + stride(px, py, xc, yc, n, maxseg, i);
    ++count;
    wx[static_cast<std::size_t>(count)] = xc[next];
    wy[static_cast<std::size_t>(count)] = yc[next];
    i = next;
  } while (i < n);
  walk_angles(wx.data(), wy.data(), px, py, count + 1, deg.data(), scratch.data());
  float sum = 0.0f;
  for (int k = 0; k < count; ++k) sum = deg[static_cast<std::size_t>(k)] + sum;
  flag = fabsf(sum) < winding_split_deg ? 0 : 1;
}

// One walk of a batch: the same steps as winding_flag, advanced one at a
// time so that several independent walks overlap in the processor.
// stride_at without branches, for maxseg > 0 (the batch leaves maxseg = 0 to
// the plain walk): a quotient at or below 0 (a point within 2) gives stride
// 1 as the test m > 2 does, and one at or above n clips to the end as the
// test i + s >= n does.
inline int stride_at_positive(float dx, float dy, int n, float maxseg, int i) {
  const float m = fmaxf(fabsf(dx), fabsf(dy));
  const float q = fminf(fmaxf((m - 2.0f) / maxseg, 0.0f), static_cast<float>(n));
  const int s = std::max(1, static_cast<int>(round_half_away(q)));
  return std::min(s, n - i);
}

struct Lane {
  float px, py;
  float ux, uy;  // walk point i relative to the point
  int i;
  WindingCount count;
  int slot;
};

}  // namespace

void check_points_inout_fast(int count, const float* px, const float* py, int* flags, const float* xc, const float* yc,
                             int n, float maxseg, const ContourIndex* index) {
  const bool closed = xc[n] == xc[1] && yc[n] == yc[1];
  Lane lanes[point_batch];
  int active = 0;
  for (int k = 0; k < count; ++k) {
    if (!closed || !(maxseg > 0.0f)) {
      exact_walk(flags[k], px[k], py[k], xc, yc, n, maxseg);
      continue;
    }
    if (index != nullptr) {
      flags[k] = index->flag(px[k], py[k]);
      if (flags[k] >= 0) continue;
    }
    lanes[active++] = Lane{px[k], py[k], xc[1] - px[k], yc[1] - py[k], 1, WindingCount{}, k};
  }
  while (active > 0) {
    for (int l = 0; l < active;) {
      Lane& lane = lanes[l];
      const int next = lane.i + stride_at_positive(lane.ux, lane.uy, n, maxseg, lane.i);
      const float vx = xc[next] - lane.px, vy = yc[next] - lane.py;
      bool done = !lane.count.add(lane.ux, lane.uy, vx, vy) ||
                  (lane.count.steps % hopeless_check_steps == 0 && lane.count.hopeless());
      lane.i = next;
      lane.ux = vx;
      lane.uy = vy;
      int f = -1;
      if (!done && next >= n) {
        f = lane.count.flag();
        done = true;
      }
      if (!done) {
        ++l;
        continue;
      }
      if (f < 0) {
        exact_walk(flags[lane.slot], lane.px, lane.py, xc, yc, n, maxseg);
      } else {
        flags[lane.slot] = f;
      }
      lanes[l] = lanes[--active];
    }
  }
}

void check_point_inout_fast(int& flag, float px, float py, const float* xc, const float* yc, int n, float maxseg) {
  const int f = winding_flag(px, py, xc, yc, n, maxseg);
  if (f < 0) {
    exact_walk(flag, px, py, xc, yc, n, maxseg);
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
    float px, py;
    chord_sample(x1, y1, x2, y2, i, px, py);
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

}  // namespace tonguescan
