#pragma once
// The texts of the climatology's CF file: its variables' names, long names,
// comments and flags. The command's file and the Python package's dataset
// carry the same, taken from here.
#include <array>
#include <cstdint>
#include <string>

namespace tonguescan::climatology {

inline constexpr const char* cf_conventions = "CF-1.8";

// Where a run could not be made, the streamer variables hold this.
inline constexpr std::int16_t no_run_fill = -1;

// How each run went (status_nh, status_sh).
enum class RunStatus : std::int8_t { ran = 0, no_closed_contour = 1, failed = 2 };
inline constexpr std::array<std::int8_t, 3> run_status_values{0, 1, 2};
inline constexpr const char* run_status_meanings = "ran no_closed_contour failed";

inline const char* hemisphere_adjective(bool north) { return north ? "northern" : "southern"; }

inline std::string streamer_long_name(bool north) {
  return std::string("number of the streamer of the ") + hemisphere_adjective(north) +
         " hemisphere contour (0 outside streamers)";
}

inline constexpr const char* streamer_comment =
    "0: the cell is in no streamer; n > 0: the cell is in streamer n of that time step and level "
    "(numbers restart in each run); -1 (_FillValue): no run could be made";

inline std::string status_long_name(bool north) {
  return std::string("status of the run of the ") + hemisphere_adjective(north) + " hemisphere contour";
}

// The level axis of a field without levels: one level, 0.
inline constexpr const char* no_level_long_name = "level (none in the input)";

// The file's source attribute, after the version: "... climatology,
// detection of tonguescan_in".
inline std::string source_text(const std::string& version, const std::string& program) {
  return "tonguescan " + version + " climatology, detection of " + program;
}

}  // namespace tonguescan::climatology
