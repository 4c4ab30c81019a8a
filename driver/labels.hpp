#pragma once
// From the labels of the search on the tripled contour to numbered streamers
// on the closed contour 1..m.

#include "driver/run.hpp"

namespace tonguescan {

// Carries the labels of the first and third copies onto the middle copy and
// copies the middle copy back over entries 1..m and 2m+1..3m.
void fold_labels(Run& run);

// Rotates entries 1..m so that the first unlabelled entry becomes entry 1 and
// clears label m; does nothing when every entry is labelled.
void rotate_to_unlabelled(Run& run);

// Clears all labels when more than 80 % of entries 1..m are labelled.
void apply_coverage_rule(Run& run);

// Numbers the maximal runs of labelled entries 1, 2, 3, ... in contour order.
void number_streamers(Run& run);

// Negates latitudes 1..m of a southern contour (x and y stay as projected).
void restore_southern_latitudes(Run& run);

}  // namespace tonguescan
