#pragma once
// Locale-independent text of numbers for the streamer table.

#include <string>

namespace tonguescan {

// Fixed notation with `decimals` digits after the point, correctly rounded
// from the binary value; a result that shows as zero carries no minus sign.
// Non-finite values give the empty string (a missing field).
std::string fixed_text(double value, int decimals);

// The shortest text that reads back as the same float ("2", "0.1", "1e+20").
std::string float_text(float value);

// The shortest text that reads back as the same double; empty when not finite.
std::string double_text(double value);

}  // namespace tonguescan
