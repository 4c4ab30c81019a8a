#pragma once
// The gridding's cell tests decided by exact winding numbers
// (geometry/exact_winding.hpp): a cell takes the number of the last run, in
// contour order, whose polygon (its points closed by its base chord) winds
// around the cell's point. A cell point exactly on a polygon keeps the
// legacy decision, the float angle sum of that run.

namespace tonguescan {

// The tested cells of one grid: column i (1..nx) is tested in the rows j
// whose latitude glat(j) lies in [lower[i], upper[i]] (slot 0 unused).
struct TestedCells {
  float* grid;  // nx * ny, longitude fastest
  float lon0, lat0, dlon, dlat;
  int nx, ny;
  const float* lower;
  const float* upper;
};

// Marks the cells of `cells` by the runs of label[1..n] (label[n] == 0 or
// the run reaching n marks nothing), x and y the projected contour. Cells
// no run winds around are left as they are.
void mark_cells_exact(const TestedCells& cells, const float* x, const float* y, const int* label, int n);

}  // namespace tonguescan
