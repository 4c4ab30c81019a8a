#pragma once
// Point and chord tests against a closed contour in the polar plane.
//
// The contour is xc[1..n], yc[1..n] with point n equal to point 1; the walk
// never steps from n back to 1, so an unclosed list is tested as the open
// polyline 1..n. `maxseg` must be the true largest step between consecutive
// points: the point test strides over points on that assumption.

namespace tonguescan {

// Which side of the contour a program's chords must lie on.
enum class ChordSide { inside, outside };

// The plain algorithm is kept as the reference that the fast one is tested
// against; both give the same flag for every input. Programs use fast.
enum class Algorithm { fast, reference };

// flag = 1 when (px, py) lies inside the contour (|winding sum| >= 180), else 0.
// n >= 1.
void check_point_inout(int& flag, float px, float py, const float* xc, const float* yc, int n, float maxseg);

// The same flag as check_point_inout, found by counting how often the walk's
// polygon winds around the point where the angle sum provably lies on the
// same side of 180; the plain walk decides where it cannot be proved.
void check_point_inout_fast(int& flag, float px, float py, const float* xc, const float* yc, int n, float maxseg);

// Sample point t = sample / 21 (sample 1..20) of the chord from (x1, y1) to
// (x2, y2), in the float operations of the chord test: every shortcut that
// tests samples takes them from here.
inline void chord_sample(float x1, float y1, float x2, float y2, int sample, float& px, float& py) {
  const float t = static_cast<float>(sample) / 21.0f;
  px = t * (x2 - x1) + x1;
  py = t * (y2 - y1) + y1;
}

// flag = 1 when all 20 interior sample points t = i/21 of the chord from
// (x1, y1) to (x2, y2) lie on `side` of the contour, else 0. The ends are not
// tested. Stops at the first sample on the wrong side.
void check_line_inout(int& flag, float x1, float y1, float x2, float y2, const float* xc, const float* yc, int n,
                      float maxseg, ChordSide side, Algorithm algorithm = Algorithm::fast);

// check_point_inout_fast for `count` (at most point_batch) points at once,
// flags[k] for (px[k], py[k]); the walks are interleaved, which hides the
// latency of each walk's chain of dependent steps.
// `index`, when given, is built for the same contour and answers first.
inline constexpr int point_batch = 8;
class ContourIndex;
void check_points_inout_fast(int count, const float* px, const float* py, int* flags, const float* xc, const float* yc,
                             int n, float maxseg, const ContourIndex* index = nullptr);

}  // namespace tonguescan
