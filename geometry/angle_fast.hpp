#pragma once
// getangle, bit for bit, at a lower cost when the same vector takes part in
// two consecutive angles (as along a walk): each vector is normalised once,
// and arc cosines of arguments near 1 (angles below 7.2 or above 172.8
// degrees, the common case for far points) come from a table that acosf
// itself filled.

namespace tonguescan {

// How many lanes the vector paths use: scalar code, 4 lanes (SSE2, every
// x86-64) or 8 lanes (AVX2, where the processor has it, chosen at run time).
// Every width gives the same bits; tests and benchmarks pick one to compare.
enum class VectorWidth { scalar = 1, four = 4, eight = 8 };

// The widest width this processor runs (eight only where cpuid reports AVX2
// and the build has the code for it).
VectorWidth widest_vector_width();

// A vector as getangle normalises it: (x / a, y / a) with a its float length;
// `zero` when a is not greater than 0 (getangle then gives 0).
struct UnitVector {
  float x, y;
  bool zero;
};

UnitVector unit_vector(float x, float y);

// getangle(u, v) for the vectors u and v were made from.
float angle_between(const UnitVector& u, const UnitVector& v);

// The angles of a walk along points x[0 .. count - 1], y[...] seen from
// (px, py): deg[k] = getangle of point k and k + 1 (k < count - 1), bit for
// bit. Four steps at a time where the processor has the instructions: the
// IEEE operations of the vector unit round as the scalar ones do, and none
// is contracted. `scratch` holds 3 count floats.
void walk_angles(const float* x, const float* y, float px, float py, int count, float* deg, float* scratch);

// The gridding's float sum of one closed run, for up to four points at
// once: points x[0 .. count - 1], y[...] (count >= 2, the last one the
// point after the run), seen from (gx[l], gy[l]), l < lanes (1 to 4).
// sums[l] is, bit for bit, what the scalar walk gives: the angles of steps
// 0 .. count - 2 added in order (the first one taken as the sum), the last
// of them taken off again, and the closing angle from point count - 2 back
// to point 0 added. Each lane does the same IEEE operations in the same
// order as the scalar code (getangle's formulas, acosf or its table), so
// that four points share each instruction without changing a bit.
// `width` eight takes up to 8 lanes (it must be available:
// widest_vector_width()); four up to 4; scalar any number, one at a time.
void run_sums(const float* x, const float* y, int count, const float* gx, const float* gy, int lanes, float* sums,
              VectorWidth width = VectorWidth::four);

}  // namespace tonguescan
