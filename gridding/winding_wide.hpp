#pragma once
// The gridding's proof by winding number (geometry/winding.hpp), for one
// cell point and for eight at once on processors with AVX2. Not part of the
// public interface.

namespace tonguescan {

// The scalar walk, the reference of the lanes: the WindingCount of the
// polygon of points first..last of x, y (closed by the chord from last back
// to first) seen from (gx, gy), with flag(2) (the plain sum adds two more
// terms): 1 or 0 where the bound proves the flag, -1 where it stops at a
// step that is not clear or the bound proves nothing.
int winding_walk(const float* x, const float* y, int first, int last, float gx, float gy);

// Whether this build has the eight-lane walk (x86-64 with GCC or Clang);
// the processor must also have AVX2 (widest_vector_width()).
bool winding_walk8_built();

// For the polygon of points first..last of x, y (closed by the chord from
// last back to first) and the points (gx[l], gy[l]), l < lanes (1 to 8):
// flags[l] is, lane by lane, what the scalar WindingCount walk over the
// same steps gives with flag(2): 1 or 0 where the bound proves the flag,
// -1 where some step is not clear or the bound proves nothing.
void winding_walk8(const float* x, const float* y, int first, int last, const float* gx, const float* gy, int lanes,
                   int* flags);

}  // namespace tonguescan
