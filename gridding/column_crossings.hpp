#pragma once
// The gridding's cells of one grid column decided against one streamer
// polygon by where the polygon crosses the column's meridian, instead of a
// walk per cell. Not part of the public interface; the argument is in
// column_crossings.cpp.

#include <utility>
#include <vector>

namespace tonguescan {

// What holds for one run (points first..last of x, y, closed by the chord
// from last back to first; point last + 1 is the unlabelled point whose
// step the plain sum adds and takes off again), whatever the column.
struct ColumnProofBound {
  bool usable = false;  // false: every cell of this run goes to the walk
  double near = 0.0;    // cells closer than this to an edge (in the column's frame) go to the walk
};
ColumnProofBound column_proof_bound(const float* x, const float* y, int first, int last);

// One column (the meridian of longitude lon through the pole of the polar
// plane) against one run. Built once per column and run; decide() then
// costs two binary searches per cell.
class ColumnCrossings {
 public:
  void build(const ColumnProofBound& bound, const float* x, const float* y, int first, int last, float lon);
  // For the cell point (gx, gy) of this column: 1 when the plain float sum
  // of the run's polygon exceeds 180 in magnitude (the cell is marked), 0
  // when it does not, -1 when this proof does not decide (the walk must).
  int decide(float gx, float gy) const;

 private:
  bool usable_ = false;
  double dx_ = 0.0, dy_ = 0.0;                     // unit direction of the meridian, away from the pole
  std::vector<std::pair<double, double>> near_;    // merged intervals of t near an edge, ascending
  std::vector<std::pair<double, int>> crossings_;  // (t, sign) where an edge crosses the meridian, ascending
  std::vector<int> beyond_;                        // beyond_[c]: sum of the signs of crossings c, c + 1, ...
  std::vector<double> t_, s_;                      // scratch: the points in the column's frame
};

}  // namespace tonguescan
