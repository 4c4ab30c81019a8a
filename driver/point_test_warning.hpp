#pragma once
// The warning of the tonguescan command when the legacy point test meets a
// contour whose longest step is far above its usual one: its walks then
// stride one point at a time and a run takes minutes, where the exact test
// takes seconds.

#include <string>

#include "driver/run.hpp"

namespace tonguescan {

// A longest step above this many median steps makes the warning.
inline constexpr float slow_step_ratio = 20.0f;

// The warning's text for the closed contour of a completed run (its middle
// copy, entries m + 1..2m of run.contour, in the polar plane), or empty:
// the run takes the exact point test, or no step exceeds slow_step_ratio
// median steps.
std::string slow_point_test_warning(const Run& run);

}  // namespace tonguescan
