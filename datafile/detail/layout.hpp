#pragma once
// Names of the data-file layout, in one place for every routine that writes
// or reads it.

#include <cstddef>
#include <string>
#include <string_view>

namespace tonguescan::layout {

// Width of the blank-padded fields in which dimension and attribute names
// are built; names are cut there and stored without trailing blanks.
inline constexpr std::size_t name_field = 20;

// Axis letters of the global domain attributes ("domxmin", ..., "domamax").
inline constexpr std::string_view domain_letters = "xyza";
// Axis letters of variable dimensions and attributes ("dimx_", "xmin", ...).
inline constexpr std::string_view axis_letters = "xyzt";

inline constexpr std::string_view time_name = "time";  // dimension and variable
inline constexpr std::string_view missing_data = "missing_data";
inline constexpr std::string_view constants_file_name = "constants_file_name";
// The constants name by which a data file is told it has no constants file.
inline constexpr std::string_view no_constants_file = "0";

// "dim" + letter + "_" + var_name without trailing blanks, cut at 20.
std::string dimension_name(char letter, std::string_view var_name);
// letter + what ("min", "max", "stag"), as stored.
std::string axis_attribute(char letter, std::string_view what);
// "dom" + letter + what ("min", "max"), as stored.
std::string domain_attribute(char letter, std::string_view what);

}  // namespace tonguescan::layout
