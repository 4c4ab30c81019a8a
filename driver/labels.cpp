/*
 * Turns the 0/1 labels of the tripled contour into streamer numbers on entries 1..m. Folding comes
 * first because the rotation reads the middle copy it completes; rotation precedes numbering, or a
 * streamer crossing the end of the array would get two numbers.
 */
#include "driver/labels.hpp"

#include "geometry/constants.hpp"

namespace tonguescan {

void fold_labels(Run& run) {
  ContourArrays& c = run.contour;
  const int m = run.m;
  for (int k = 1; k <= m; ++k) {
    if (c.label[k] == 1 || c.label[2 * m + k] == 1) c.label[m + k] = 1;
  }
  for (int k = 1; k <= m; ++k) {
    for (int target : {k, 2 * m + k}) {
      c.s_lon[target] = c.s_lon[m + k];
      c.s_lat[target] = c.s_lat[m + k];
      c.x[target] = c.x[m + k];
      c.y[target] = c.y[m + k];
      c.label[target] = c.label[m + k];
    }
  }
}

void rotate_to_unlabelled(Run& run) {
  ContourArrays& c = run.contour;
  const int m = run.m;
  int f = 0;
  for (int k = 1; k <= m && f == 0; ++k) {
    if (c.label[k] == 0) f = k;
  }
  if (f == 0) return;
  // The middle copy m+1..2m still holds the unrotated contour: read from it.
  for (int k = 1; k <= m; ++k) {
    // With m = 5 and f = 3, entries 3, 4, 5 go to 1, 2, 3 and entries 1, 2 go to 4, 5.
    const int target = k >= f ? k - f + 1 : m - f + 1 + k;
    c.s_lon[target] = c.s_lon[m + k];
    c.s_lat[target] = c.s_lat[m + k];
    c.x[target] = c.x[m + k];
    c.y[target] = c.y[m + k];
    c.label[target] = c.label[m + k];
  }
  // For f > 1 this slot received entry f - 1, which is labelled; clearing it leaves both ends of
  // the contour unlabelled.
  c.label[m] = 0;
}

void apply_coverage_rule(Run& run) {
  auto& label = run.contour.label;
  const int m = run.m;
  int labelled = 0;
  for (int k = 1; k <= m; ++k) {
    if (label[k] != 0) ++labelled;
  }
  if (static_cast<float>(labelled) / static_cast<float>(m) > max_labelled_fraction) {
    for (int k = 1; k <= m; ++k) label[k] = 0;
  }
}

void number_streamers(Run& run) {
  auto& label = run.contour.label;
  int number = 0;
  bool open = false;
  for (int k = 1; k <= run.m; ++k) {
    if (label[k] == 1) {
      if (!open) {
        open = true;
        ++number;
      }
      // Labels 0 1 1 0 1 become 0 1 1 0 2.
      label[k] = number;
    } else if (label[k] == 0) {
      open = false;
    }
  }
}

void restore_southern_latitudes(Run& run) {
  if (!run.southern) return;
  for (int k = 1; k <= run.m; ++k) run.contour.s_lat[k] = -run.contour.s_lat[k];
}

}  // namespace tonguescan
