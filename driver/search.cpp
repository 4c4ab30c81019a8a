#include "driver/search.hpp"

#include <cmath>

#include "geometry/constants.hpp"
#include "geometry/geometry.hpp"
#include "geometry/inout.hpp"

namespace tonguescan {

namespace {

// Chord test between entries i and j against the first copy (the whole
// closed contour, count m).
bool chord_passes(const Variant& v, const Run& run, int i, int j) {
  const ContourArrays& c = run.contour;
  int flag = 0;
  check_line_inout(flag, c.x[i], c.y[i], c.x[j], c.y[j], c.x.data(), c.y.data(), run.m, run.maxseg, v.chord_side,
                   run.algorithm);
  return flag == 1;
}

float entry_distance(const Run& run, int i, int j) {
  const ContourArrays& c = run.contour;
  return sdis(c.s_lon[i], c.s_lat[i], c.s_lon[j], c.s_lat[j]);
}

// |angle| between the vectors P(c2) - P(c1) and P(t2) - P(t1).
float abs_angle(const Run& run, int c1, int c2, int t1, int t2) {
  const ContourArrays& c = run.contour;
  float angle;
  getangle(c.x[c2] - c.x[c1], c.y[c2] - c.y[c1], c.x[t2] - c.x[t1], c.y[t2] - c.y[t1], angle);
  return fabsf(angle);
}

// A move that would read an entry outside the arrays is blocked; entries
// above 3m (up to the capacity) are the zero entries the arrays hold.
bool in_arrays(int k) { return k >= 1 && k <= contour_capacity; }

}  // namespace

int refine_base(const Variant& v, Run& run, int& a, int& b) {
  auto& label = run.contour.label;
  for (int k = a; k <= b; ++k) label[k] = 1;
  int pass = 0;
  for (;; ++pass) {
    int moves = 0;
    // A: start inward, where the contour near a runs along the chord.
    if (in_arrays(a - 1) && in_arrays(a + 1)) {
      if (!(abs_angle(run, a, b, a - 1, a + 1) > move_angle_deg) && a < b && chord_passes(v, run, a + 1, b)) {
        label[a] = 0;
        ++a;
        ++moves;
      }
    }
    // B: end inward.
    if (in_arrays(b - 1) && in_arrays(b + 1)) {
      if (!(abs_angle(run, a, b, b - 1, b + 1) > move_angle_deg) && a < b && chord_passes(v, run, a, b - 1)) {
        label[b] = 0;
        --b;
        ++moves;
      }
    }
    // C: end outward, while the streamer goes on beyond b.
    if (in_arrays(b + 2)) {
      if (!(entry_distance(run, a, b + 1) > outward_reach_km) && label[b + 1] != 1 && label[b + 2] != 1 &&
          !(abs_angle(run, a, b + 1, b, b + 2) < move_angle_deg) && chord_passes(v, run, a, b + 1)) {
        label[b + 1] = 1;
        ++b;
        ++moves;
      }
    }
    // D: start outward. Its direction vector is centred on a, not on a - 1,
    // which is why A and D can undo each other pass after pass.
    if (in_arrays(a - 2) && in_arrays(a + 1)) {
      if (!(entry_distance(run, a - 1, b) > outward_reach_km) && label[a - 1] != 1 && label[a - 2] != 1 &&
          !(abs_angle(run, a - 1, b, a - 1, a + 1) < move_angle_deg) && chord_passes(v, run, a - 1, b)) {
        label[a - 1] = 1;
        --a;
        ++moves;
      }
    }
    if (moves == 0 || pass > max_refine_pass) break;
  }
  const float along = run.contour.dist[b] - run.contour.dist[a];
  const float base = entry_distance(run, a, b);
  if (2.0f * base > along) {
    for (int k = a; k <= b; ++k) label[k] = 0;
  }
  return pass + 1;
}

int find_partner_reference(const Variant& v, const Run& run, int i) {
  const int m = run.m;
  const auto& dist = run.contour.dist;
  int p = -1;
  for (int j = i + 1;; ++j) {
    const float d = fabsf(dist[i] - dist[j]);
    if (d < min_along_km && j < 3 * m) continue;
    if (!(d < max_along_km && j < 3 * m)) break;
    if (entry_distance(run, i, j) < max_base_km && chord_passes(v, run, i, j)) p = j;
  }
  return p;
}

int find_partner_fast(const Variant& v, const Run& run, int i) {
  // dist is a running float sum of non-negative terms, so it never decreases
  // and d(j) = |dist(i) - dist(j)| never decreases with j: the examined
  // window is one index range, found by bisection. The chord test has no
  // side effect and the reference keeps the last passing entry, so scanning
  // from the far end and stopping at the first pass finds the same partner.
  const int last = 3 * run.m;  // never examined
  const auto& dist = run.contour.dist;
  auto first_at_least = [&](int from, float bound_km) {
    int lo = from, hi = last;  // answer in [from, last]
    while (lo < hi) {
      const int mid = lo + (hi - lo) / 2;
      if (fabsf(dist[i] - dist[mid]) < bound_km) {
        lo = mid + 1;
      } else {
        hi = mid;
      }
    }
    return lo;
  };
  const int begin = first_at_least(i + 1, min_along_km);
  const int end = first_at_least(begin, max_along_km);
  const ContourArrays& c = run.contour;
  int first_sample = 1;
  for (int j = end - 1; j >= begin; --j) {
    if (!(entry_distance(run, i, j) < max_base_km)) continue;
    int flag = 0;
    check_line_inout_fast(flag, c.x[i], c.y[i], c.x[j], c.y[j], c.x.data(), c.y.data(), run.m, run.maxseg,
                          v.chord_side, first_sample);
    if (flag == 1) return j;
  }
  return -1;
}

int find_partner(const Variant& v, const Run& run, int i) {
  return run.algorithm == Algorithm::fast ? find_partner_fast(v, run, i) : find_partner_reference(v, run, i);
}

void search_streamers(const Variant& v, Run& run) {
  const int m = run.m;
  auto& label = run.contour.label;
  int i = m + 1;
  do {
    int p = find_partner(v, run, i);
    if (p == -1) {
      ++i;
    } else {
      refine_base(v, run, i, p);
      label[p] = 0;
      label[p + 1] = 0;
      i = p + 2;
    }
  } while (i < 2 * m);
}

}  // namespace tonguescan
