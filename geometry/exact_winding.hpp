#pragma once
// Point tests decided by the exact winding number of the point with respect
// to a closed polygon of float vertices, with an index of bands of y that
// makes each test cost the edges of one band instead of the whole contour.
//
// The legacy point test sums float angles and splits the sum at 180
// degrees; the exact test asks the question that sum approximates: does the
// polygon wind around the point? The answers agree wherever the float sum
// errs by less than 180 degrees, which is everywhere the tests and the
// realistic contours reach; where they differ (a point within rounding of an
// edge) the exact answer is the true one. A point exactly on the polygon has
// no winding number: there the caller keeps the legacy decision.
//
// Why the answer is exact, in steps (u = 2^-53, the unit roundoff of double).
// 1. Orientation of p against the line a -> b:
//      det = (bx - ax)(py - ay) - (by - ay)(px - ax)
//          = (bx py - by px) + (by ax - bx ay) + (ay px - ax py),
//    the two ax ay terms cancelling exactly. Each of the six products of two
//    floats is exact in double: 24 + 24 significant bits fit in 53, and its
//    magnitude lies in [2^-298, 2^256], inside double's normal range.
// 2. The filter: in double, l = (bx - ax)(py - ay) and r = (by - ay)(px - ax)
//    with det' = l - r. For double inputs without underflow (differences of
//    floats are 0 or at least 2^-149, products at least 2^-298) the error of
//    det' is below (3 + 16u) u (|l| + |r|): the standard forward bound of
//    this expression. Where |det'| exceeds it, det' has the sign of det.
// 3. The fallback: the six exact products are summed into a nonoverlapping
//    expansion by two-sum (each addition's rounding error is itself a double,
//    exact also for subnormal results; no sum comes near overflow, 6 2^256).
//    A nonoverlapping expansion's largest nonzero component exceeds the sum
//    of all the others in magnitude, so it carries the sign of det, and det
//    is 0 exactly when every component is.
// 4. Crossings with the half-open rule: the ray from p towards +x crosses
//    the edge a -> b upward when ay <= py < by and p lies left of it (det >
//    0), downward when by <= py < ay and p lies right of it (det < 0). A
//    vertex on the ray's line belongs to the edge that leaves upward from it
//    or arrives downward at it, never to both, so each passage of the
//    polygon through the line counts once. For p not on the polygon the
//    signed count is the winding number. The comparisons are of floats and
//    exact.
// 5. p lies on the polygon when some edge has det = 0 and p within the
//    edge's closed box of x and y. The test reports it, and the caller
//    decides by the plain walk (whose angles there involve a zero vector or
//    a half turn).
// 6. An edge that lies wholly right of p (both x above px) and meets p's
//    line crosses the ray, and p lies left of it going up, right of it
//    going down: no orientation needed. One wholly left of p neither crosses
//    nor holds p. Only edges that straddle px take the orientation.
//
// Why the band index finds every edge that matters.
// 1. Only an edge whose closed y range contains py can cross the ray or hold
//    p (step 4 and 5).
// 2. band(y) = clamp(floor((y - y0) scale), 0, B - 1) in double is
//    nondecreasing in y: subtraction, multiplication by a positive number and
//    floor are monotone under rounding to nearest.
// 3. Each edge is listed in every band from band(ymin) to band(ymax); an
//    edge with ymin <= py <= ymax then has band(ymin) <= band(py) <=
//    band(ymax) and is listed in band(py). No tolerance is needed.
// 4. A band holds the edges that meet it: with B bands over the contour's y
//    range, an edge spanning many bands (a gap, a stray point) adds one entry
//    to each, not a walk over the contour. The bands are as many as the
//    edges, halved until the lists fit their capacity.

#include <array>
#include <cstdint>

namespace tonguescan {

// How the point tests of the chord test and the gridding's cell tests
// decide: by the float angle sum of the walk (the programs' decision, the
// default) or by the exact winding number.
enum class PointTest { legacy, exact };

// Parses "legacy" or "exact"; false for anything else.
bool parse_point_test(const char* text, PointTest& out);
const char* point_test_name(PointTest t);

// Sign of det of step 1: 1 when p lies left of a -> b, -1 right, 0 on the
// line. Exact for all finite floats.
int orientation_sign(float ax, float ay, float bx, float by, float px, float py);
// Step 2 alone: the sign where double arithmetic proves it, else 2.
int orientation_sign_filtered(float ax, float ay, float bx, float by, float px, float py);
// Step 3 alone.
int orientation_sign_expansion(float ax, float ay, float bx, float by, float px, float py);

struct Winding {
  int number = 0;           // winding number; meaningless when on_polygon
  bool on_polygon = false;  // p lies on an edge or a vertex
  bool decided = true;      // false: a coordinate is not finite, the caller decides
};

// The winding number of (px, py) with respect to the polygon x[first..last],
// y[first..last] closed by the edge from last back to first (an edge of
// length 0 when the list repeats its first point at the end). Visits every
// edge: the reference of the indexed test.
Winding polygon_winding(const float* x, const float* y, int first, int last, float px, float py);

// The index of steps 1 to 4 over one polygon. Fixed storage, so that it can
// live in a run that is copied byte for byte; the coordinates are passed
// again to each query, and must be those the index was built from.
class BandIndex {
 public:
  static constexpr int max_edges = 33334;
  static constexpr int max_entries = 1 << 20;

  // Builds the index of the polygon x[first..last] (closed as above). An
  // index that cannot be built (too many edges, a coordinate that is not
  // finite) makes winding visit every edge.
  void build(const float* x, const float* y, int first, int last);
  Winding winding(const float* x, const float* y, float px, float py) const;
  // Bands in use (0 when the index could not be built), for tests.
  int bands() const { return usable_ ? bands_ : 0; }

 private:
  int band_of(double y) const;
  bool fill(const float* y);  // false when the lists overflow

  bool usable_ = false;
  int first_ = 0, last_ = 0;
  int bands_ = 0;
  double y0_ = 0.0, scale_ = 0.0;
  float ymin_ = 0.0f, ymax_ = 0.0f;
  // Edge e (0-based, from vertex first + e to the next one, the last edge
  // closing back to first) listed in band b: edge_[start_[b] .. start_[b + 1] - 1].
  std::array<std::int32_t, max_edges + 1> start_{};
  std::array<std::int32_t, max_entries> edge_{};
};

// check_point_inout's question decided exactly for the closed contour
// xc[1..n] (point n equal to point 1): 1 when it winds around (px, py),
// else 0. A point on the contour, an unclosed list or a coordinate that is
// not finite keeps the legacy decision (the walk with maxseg). `index`,
// when given, is built for the same contour (first 1, last n - 1).
void check_point_inout_exact(int& flag, float px, float py, const float* xc, const float* yc, int n, float maxseg,
                             const BandIndex* index = nullptr);

}  // namespace tonguescan
