#include "driver/search.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>

#include "geometry/constants.hpp"
#include "geometry/coordinate_bound.hpp"
#include "geometry/exact_winding.hpp"
#include "geometry/geometry.hpp"
#include "geometry/inout.hpp"

namespace tonguescan {

namespace {

// Chord test between entries i and j against the first copy (the whole
// closed contour, count m).
bool chord_passes(const Variant& v, const Run& run, int i, int j, Algorithm algorithm) {
  const ContourArrays& c = run.contour;
  int flag = 0;
  if (run.point_test == PointTest::exact) {
    // The plain scan walks every edge; the fast one asks the bands.
    const BandIndex* bands = algorithm == Algorithm::fast ? &run.bands : nullptr;
    const int wrong = v.chord_side == ChordSide::inside ? 0 : 1;
    for (int sample = 1; sample <= 20; ++sample) {
      float px, py;
      chord_sample(c.x[i], c.y[i], c.x[j], c.y[j], sample, px, py);
      check_point_inout_exact(flag, px, py, c.x.data(), c.y.data(), run.m, run.maxseg, bands);
      if (flag == wrong) return false;
    }
    return true;
  }
  if (algorithm == Algorithm::reference) {
    check_line_inout(flag, c.x[i], c.y[i], c.x[j], c.y[j], c.x.data(), c.y.data(), run.m, run.maxseg, v.chord_side,
                     Algorithm::reference);
    return flag == 1;
  }
  // The same samples in the same order, each answered by the raster where
  // it can and by the fast walk elsewhere.
  const int wrong = v.chord_side == ChordSide::inside ? 0 : 1;
  for (int sample = 1; sample <= 20; ++sample) {
    float px, py;
    chord_sample(c.x[i], c.y[i], c.x[j], c.y[j], sample, px, py);
    int point_flag = run.index.flag(px, py);
    if (point_flag < 0) check_point_inout_fast(point_flag, px, py, c.x.data(), c.y.data(), run.m, run.maxseg);
    if (point_flag == wrong) return false;
  }
  return true;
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

}  // namespace

namespace {

// Why a block of entries can be passed over without testing each base.
// 1. base_is_short(i, j) is false where dot(i, j) < cos_far, the angle
//    between the unit vectors of i and j above 1510 km / 6370 km = theta.
//    Its double dot product is within 1e-15 of the exact cosine of the
//    angle between the double vectors (unit to 1e-16), so an angle above
//    theta + 1e-7 rad gives dot < cos_far: the cosine falls by more than
//    sin(theta) 1e-7 = 2.3e-8 there.
// 2. A block's radius rho is the largest angle from its mean direction c
//    to an entry of it, taken by acos in double and widened by 1e-7 (acos
//    and the dot products are good to 1e-15 but near 0, where acos is
//    ill conditioned, 1e-7 covers its sqrt(2e-15) = 4.5e-8).
// 3. When the angle from i to c exceeds rho + theta + 2e-7, every entry j
//    of the block lies more than theta + 1e-7 from i (triangle inequality
//    on the sphere), and by step 1 no base of the block is short. That
//    angle is above the limit where dot(i, c) < cos(rho + theta + 3e-7):
//    the extra 1e-7 rad moves the cosine by 2.3e-8 or more, far above the
//    1e-15 of the dot product, as long as the limit stays below pi.
// 4. Entries whose longitude or latitude is not ordinary take sdis in
//    base_is_short, not the dot products: a block holding one, and an
//    entry i that is one, are never passed over.
void prepare_base_blocks(Run& run) {
  const ContourArrays& c = run.contour;
  const double theta = 1510.0 / 6370.0;
  const int entries = 3 * run.m;
  for (int b = 0; b * Run::base_block + 1 <= entries; ++b) {
    const int lo = b * Run::base_block + 1, hi = std::min(entries, lo + Run::base_block - 1);
    double sx = 0.0, sy = 0.0, sz = 0.0;
    bool ordinary = true;
    for (int k = lo; k <= hi; ++k) {
      sx += run.unit_x[k];
      sy += run.unit_y[k];
      sz += run.unit_z[k];
      ordinary = ordinary && is_ordinary(c.s_lon[k]) && is_ordinary(c.s_lat[k]);
    }
    const double norm = std::sqrt(sx * sx + sy * sy + sz * sz);
    const auto block = static_cast<std::size_t>(b);
    run.block_far[block] = -2.0;
    if (!ordinary || !(norm > 1e-3)) continue;
    sx /= norm;
    sy /= norm;
    sz /= norm;
    double rho = 0.0;
    for (int k = lo; k <= hi; ++k) {
      const double dot = sx * run.unit_x[k] + sy * run.unit_y[k] + sz * run.unit_z[k];
      rho = std::max(rho, std::acos(std::clamp(dot, -1.0, 1.0)));
    }
    const double limit = rho + 1e-7 + theta + 3e-7;
    if (limit >= 3.1) continue;
    run.block_x[block] = sx;
    run.block_y[block] = sy;
    run.block_z[block] = sz;
    run.block_far[block] = std::cos(limit);
  }
}

// The box of the polar-plane coordinates of the entries of each block, for
// block_sample_flag; a block with an entry beyond 3m or not ordinary has
// none.
void prepare_block_boxes(Run& run) {
  const ContourArrays& c = run.contour;
  const int entries = 3 * run.m;
  for (int level = 0; level < Run::box_levels; ++level) {
    const int size = Run::block_sizes[static_cast<std::size_t>(level)];
    const int start = Run::box_start[static_cast<std::size_t>(level)];
    // Every block that holds an entry the scan reaches (below 3m).
    for (int b = 0; b * size + 1 <= entries; ++b) {
      const int lo = b * size + 1, hi = lo + size - 1;
      Run::Box& box = run.box[static_cast<std::size_t>(start + b)];
      box = Run::Box{0.0f, 0.0f, 0.0f, 0.0f, false};
      if (hi > entries) continue;
      box = Run::Box{c.x[lo], c.x[lo], c.y[lo], c.y[lo], true};
      for (int k = lo; k <= hi; ++k) {
        box.ok = box.ok && is_ordinary(c.x[k]) && is_ordinary(c.y[k]);
        box.x_lo = std::min(box.x_lo, c.x[k]);
        box.x_hi = std::max(box.x_hi, c.x[k]);
        box.y_lo = std::min(box.y_lo, c.y[k]);
        box.y_hi = std::max(box.y_hi, c.y[k]);
      }
    }
  }
}

}  // namespace

int block_sample_flag(const Run& run, int i, const Run::Box& box, int sample) {
  // Why one exact test answers for every chord from i to an entry of the
  // block, at this sample.
  // 1. chord_sample's x, fl(fl(t fl(xj - xi)) + xi) with t > 0, is a
  //    nondecreasing function of xj: each operation is, and so is rounding
  //    to nearest. Likewise y of yj, and the free cells' cell_x and cell_y
  //    of their coordinate. So the sample of every entry of the block has
  //    its cell within those of the samples of the box's corners.
  // 2. When all those cells are free, every such sample lies in one region
  //    that holds no point of the contour (geometry/free_cells.hpp, step
  //    4), with one winding number: that of the low corner's sample, which
  //    lies in the same region. No sample is on the contour, so the exact
  //    test decides each by that number alone.
  // 3. The coordinates are ordinary (the free cells and the box were built
  //    only then), and so are the samples: the bounds of the free cells'
  //    argument hold.
  const FreeCells& cells = run.free_cells;
  const ContourArrays& c = run.contour;
  if (run.point_test != PointTest::exact || !box.ok || !cells.usable() || !is_ordinary(c.x[i]) || !is_ordinary(c.y[i]))
    return -1;
  float x_lo, y_lo, x_hi, y_hi;
  tonguescan::chord_sample(c.x[i], c.y[i], box.x_lo, box.y_lo, sample, x_lo, y_lo);
  tonguescan::chord_sample(c.x[i], c.y[i], box.x_hi, box.y_hi, sample, x_hi, y_hi);
  if (!cells.free(cells.cell_x(x_lo), cells.cell_y(y_lo), cells.cell_x(x_hi), cells.cell_y(y_hi))) return -1;
  int flag = 0;
  check_point_inout_exact(flag, x_lo, y_lo, c.x.data(), c.y.data(), run.m, run.maxseg, &run.bands);
  return flag;
}

void prepare_partner_scan(Run& run) {
  constexpr double rad = 3.14159265358979323846 / 180.0;
  for (int k = 1; k <= 3 * run.m; ++k) {
    const double lat = static_cast<double>(run.contour.s_lat[k]) * rad;
    const double lon = static_cast<double>(run.contour.s_lon[k]) * rad;
    run.unit_x[k] = std::cos(lat) * std::cos(lon);
    run.unit_y[k] = std::cos(lat) * std::sin(lon);
    run.unit_z[k] = std::sin(lat);
  }
  if (run.point_test == PointTest::exact) {
    run.bands.build(run.contour.x.data(), run.contour.y.data(), 1, run.m);
    run.free_cells.build(run.contour.x.data(), run.contour.y.data(), 1, run.m);
    prepare_block_boxes(run);
  } else {
    run.index.build(run.contour.x.data(), run.contour.y.data(), run.m, run.maxseg);
  }
  prepare_base_blocks(run);
}

namespace {

// sdis(i, j) < 1500, deciding from the unit vectors where the true distance
// is more than 10 km from 1500: single-precision sdis stays within 0.1 km of
// it there (its cosine is good to a few ulps, 0.01 km at this distance, and
// its degree constant to 3e-8), so it falls on the same side.
// Needs ordinary longitudes and latitudes (geometry/coordinate_bound.hpp);
// other entries take sdis itself.
bool base_is_short(const Run& run, int i, int j) {
  const ContourArrays& c = run.contour;
  if (!is_ordinary(c.s_lon[i]) || !is_ordinary(c.s_lat[i]) || !is_ordinary(c.s_lon[j]) || !is_ordinary(c.s_lat[j])) {
    return entry_distance(run, i, j) < max_base_km;
  }
  static const double cos_far = std::cos(1510.0 / 6370.0);
  static const double cos_near = std::cos(1490.0 / 6370.0);
  const double dot = run.unit_x[i] * run.unit_x[j] + run.unit_y[i] * run.unit_y[j] + run.unit_z[i] * run.unit_z[j];
  if (dot < cos_far) return false;
  if (dot > cos_near) return true;
  return entry_distance(run, i, j) < max_base_km;
}

// The flags of a batch of points against the closed contour, by the run's
// point test.
void point_flags(const Run& run, int count, const float* px, const float* py, int* flags) {
  const ContourArrays& c = run.contour;
  if (run.point_test == PointTest::exact) {
    for (int k = 0; k < count; ++k)
      check_point_inout_exact(flags[k], px[k], py[k], c.x.data(), c.y.data(), run.m, run.maxseg, &run.bands);
    return;
  }
  check_points_inout_fast(count, px, py, flags, c.x.data(), c.y.data(), run.m, run.maxseg, &run.index);
}

// Sample point t = sample / 21 of the chord from entry i to entry j.
void chord_sample(const ContourArrays& c, int i, int j, int sample, float& px, float& py) {
  tonguescan::chord_sample(c.x[i], c.y[i], c.x[j], c.y[j], sample, px, py);
}

// Tests the samples of chord (i, j) other than `skip` in batches; returns
// the first sample found on the wrong side, or 0 when all lie on the right.
int other_samples_fail(const ContourArrays& c, const Run& run, int i, int j, int skip, int wrong) {
  int sample = 1;
  while (sample <= 20) {
    float px[point_batch], py[point_batch];
    int which[point_batch], flags[point_batch];
    int count = 0;
    for (; sample <= 20 && count < point_batch; ++sample) {
      if (sample == skip) continue;
      which[count] = sample;
      chord_sample(c, i, j, sample, px[count], py[count]);
      ++count;
    }
    point_flags(run, count, px, py, flags);
    for (int k = 0; k < count; ++k) {
      if (flags[k] == wrong) return which[k];
    }
  }
  return 0;
}

// A move that would read an entry outside the arrays is blocked; entries
// above 3m (up to the capacity) are the zero entries the arrays hold.
bool in_arrays(int k) { return k >= 1 && k <= contour_capacity; }

}  // namespace

int refine_base(const Variant& v, Run& run, int& a, int& b, Algorithm algorithm) {
  auto& label = run.contour.label;
  for (int k = a; k <= b; ++k) label[k] = 1;
  int pass = 0;
  for (;; ++pass) {
    int moves = 0;
    // A: start inward, where the contour near a runs along the chord.
    if (in_arrays(a - 1) && in_arrays(a + 1)) {
      if (!(abs_angle(run, a, b, a - 1, a + 1) > move_angle_deg) && a < b &&
          chord_passes(v, run, a + 1, b, algorithm)) {
        label[a] = 0;
        ++a;
        ++moves;
      }
    }
    // B: end inward.
    if (in_arrays(b - 1) && in_arrays(b + 1)) {
      if (!(abs_angle(run, a, b, b - 1, b + 1) > move_angle_deg) && a < b &&
          chord_passes(v, run, a, b - 1, algorithm)) {
        label[b] = 0;
        --b;
        ++moves;
      }
    }
    // C: end outward, while the streamer goes on beyond b.
    if (in_arrays(b + 2)) {
      if (!(entry_distance(run, a, b + 1) > outward_reach_km) && label[b + 1] != 1 && label[b + 2] != 1 &&
          !(abs_angle(run, a, b + 1, b, b + 2) < move_angle_deg) && chord_passes(v, run, a, b + 1, algorithm)) {
        label[b + 1] = 1;
        ++b;
        ++moves;
      }
    }
    // D: start outward. Its direction vector is centred on a, not on a - 1,
    // which is why A and D can undo each other pass after pass.
    if (in_arrays(a - 2) && in_arrays(a + 1)) {
      if (!(entry_distance(run, a - 1, b) > outward_reach_km) && label[a - 1] != 1 && label[a - 2] != 1 &&
          !(abs_angle(run, a - 1, b, a - 1, a + 1) < move_angle_deg) && chord_passes(v, run, a - 1, b, algorithm)) {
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

int find_partner_reference(const Variant& v, const Run& run, int i, Algorithm chord_algorithm) {
  const int m = run.m;
  const auto& dist = run.contour.dist;
  int p = -1;
  for (int j = i + 1;; ++j) {
    const float d = fabsf(dist[i] - dist[j]);
    if (d < min_along_km && j < 3 * m) continue;
    if (!(d < max_along_km && j < 3 * m)) break;
    if (entry_distance(run, i, j) < max_base_km && chord_passes(v, run, i, j, chord_algorithm)) p = j;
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
  const int wrong = v.chord_side == ChordSide::inside ? 0 : 1;
  // Neighbouring chords tend to fail at the same sample, so each chord's
  // first test is at the sample where the last one failed; the point tests
  // of several chords run as one interleaved batch.
  int hint = 1;
  int j = end - 1;
  const bool i_ordinary = is_ordinary(c.s_lon[i]) && is_ordinary(c.s_lat[i]);
  const bool exact_blocks = run.point_test == PointTest::exact && run.free_cells.usable();
  // Samples that every chord of the block starting at right_from (and of
  // the narrower blocks within it) passes.
  std::uint32_t right_mask = 0;
  int right_from = last + 1;
  while (j >= begin) {
    int cand[point_batch];
    int tested[point_batch];
    int count = 0;
    for (; j >= begin && count < point_batch; --j) {
      // At the top of a block (or where the scan starts), the whole block
      // or what is left of it may lie beyond the base length.
      if (i_ordinary && (j % Run::base_block == 0 || j == end - 1)) {
        const auto b = static_cast<std::size_t>((j - 1) / Run::base_block);
        const double dot =
            run.unit_x[i] * run.block_x[b] + run.unit_y[i] * run.block_y[b] + run.unit_z[i] * run.block_z[b];
        if (dot < run.block_far[b]) {
          j = static_cast<int>(b) * Run::base_block + 1;  // the loop steps below the block
          continue;
        }
      }
      // With the exact test, a block whose chords all put one sample on
      // the wrong side holds no partner: each of its chords fails
      // (block_sample_flag). Wide blocks first, then the narrower ones
      // inside them; the sample where the last chord failed first, then
      // the others. The partner does not depend on which sample a chord is
      // tested at first, nor on how chords are batched: it is the farthest
      // chord whose every sample passes.
      if (exact_blocks && (j % Run::block_sizes.back() == 0 || j == end - 1)) {
        if (j < right_from) right_mask = 0;
        int skip_to = 0;
        for (int level = 0; level < Run::box_levels && skip_to == 0; ++level) {
          const int size = Run::block_sizes[static_cast<std::size_t>(level)];
          if (j % size != 0 && j != end - 1) continue;
          const int b = (j - 1) / size;
          const Run::Box& box = run.box[static_cast<std::size_t>(Run::box_start[level] + b)];
          // A wide block's box is seldom free but at the hint, and its tests
          // are the many (one per wide block of every start): only there.
          const int samples = level == 0 ? 1 : 20;
          for (int k = 0; k < samples && skip_to == 0; ++k) {
            const int sample = k == 0 ? hint : (k < hint ? k : k + 1);  // hint, then 1..20 without it
            if ((right_mask >> sample) & 1u) continue;                  // the block within passes it
            const int flag = block_sample_flag(run, i, box, sample);
            if (flag < 0) continue;
            if (flag == wrong) {
              skip_to = b * size + 1;
              hint = sample;
            } else {
              // Every narrower block within passes this sample too.
              if (j < right_from) right_mask = 0;
              right_mask |= 1u << sample;
              right_from = b * size + 1;
            }
          }
        }
        if (skip_to != 0) {
          j = skip_to;
          continue;
        }
      }
      if (base_is_short(run, i, j)) cand[count++] = j;
    }
    float px[point_batch], py[point_batch];
    int flags[point_batch];
    for (int k = 0; k < count; ++k) {
      tested[k] = hint;
      chord_sample(c, i, cand[k], hint, px[k], py[k]);
    }
    point_flags(run, count, px, py, flags);
    for (int k = 0; k < count; ++k) {
      if (flags[k] == wrong) continue;
      const int failed = other_samples_fail(c, run, i, cand[k], tested[k], wrong);
      if (failed == 0) return cand[k];
      hint = failed;
    }
  }
  return -1;
}

int find_partner(const Variant& v, const Run& run, int i, Algorithm algorithm) {
  return algorithm == Algorithm::fast ? find_partner_fast(v, run, i)
                                      : find_partner_reference(v, run, i, Algorithm::reference);
}

int find_partner_reference(const Variant& v, const Run& run, int i) {
  return find_partner_reference(v, run, i, run.algorithm);
}

int find_partner(const Variant& v, const Run& run, int i) { return find_partner(v, run, i, run.algorithm); }

int refine_base(const Variant& v, Run& run, int& a, int& b) { return refine_base(v, run, a, b, run.algorithm); }

void search_streamers(const Variant& v, Run& run) { search_streamers(v, run, run.algorithm); }

void search_streamers(const Variant& v, Run& run, Algorithm algorithm) {
  using clock = std::chrono::steady_clock;
  const auto start = clock::now();
  clock::duration refining{};
  const int m = run.m;
  auto& label = run.contour.label;
  if (algorithm == Algorithm::fast) prepare_partner_scan(run);
  int i = m + 1;
  do {
    int p = find_partner(v, run, i, algorithm);
    if (p == -1) {
      ++i;
    } else {
      const auto t0 = clock::now();
      refine_base(v, run, i, p, algorithm);
      refining += clock::now() - t0;
      label[p] = 0;
      label[p + 1] = 0;
      i = p + 2;
    }
  } while (i < 2 * m);
  run.times.refine_s = std::chrono::duration<double>(refining).count();
  run.times.search_s = std::chrono::duration<double>(clock::now() - start - refining).count();
}

}  // namespace tonguescan
