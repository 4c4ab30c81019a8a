#pragma once
// Constants of the detection contract. Thresholds are compared against
// single-precision results, so each value is the exact float given here.

namespace tonguescan {

inline constexpr float earth_radius_km = 6370.0f;
// Single-precision pi/180 as the distance uses it.
inline constexpr float deg_to_rad = 0.0174532924f;
// 3.14159 rounded to float (0x40490FD0), not pi: the projection has always used it.
inline constexpr float projection_pi = 3.14159012f;
// Single-precision pi (0x40490FDB), used by the angle quadrants.
inline constexpr float angle_pi = 3.14159274f;
// 180 / angle_pi in float (0x42652EE0), not the float nearest 180/pi.
inline constexpr float rad_to_deg = 57.2957764f;

// Search and refinement thresholds.
inline constexpr float min_along_km = 2000.0f;      // partners nearer along the contour are skipped
inline constexpr float max_along_km = 15000.0f;     // the partner window ends here
inline constexpr float max_base_km = 1500.0f;       // base chord must be shorter on the sphere
inline constexpr float outward_reach_km = 2000.0f;  // outward refinement moves stay within this base
inline constexpr float move_angle_deg = 20.0f;      // chord/contour angle that allows a move
inline constexpr float winding_split_deg = 180.0f;  // inside/outside split of a winding sum
inline constexpr float max_labelled_fraction = 0.8f;
inline constexpr int max_refine_pass = 199;  // passes run while the counter is not above this

// Capacity of the contour arrays (entries 1..capacity) and of the record store.
inline constexpr int contour_capacity = 100000;
// The tripled closed contour must fit: 3 (n + 1) <= capacity.
inline constexpr int max_points = contour_capacity / 3 - 1;

}  // namespace tonguescan
