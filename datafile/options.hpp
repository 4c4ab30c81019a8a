#pragma once
// The process-wide error-handling option word that every netCDF call of the
// data-file library applies.
//
// Option word (bit values, may be combined):
//   nc::fatal   (1): a failed call ends the process with exit status 2, after
//                    the diagnostic line when nc::verbose is also set
//                    (inside a ScopedRunFailurePolicy it throws RunFailure
//                    instead, see datafile/process_end.hpp);
//   nc::verbose (2): a failed call prints one diagnostic line on standard
//                    error ("netCDF: <operation> <subject>: <reason>").
// Value at process start: fatal | verbose (3). 0 means: fail silently.
// Library routines read and set the word as their contracts say; a program
// may set it itself (for example to 2) before calling them.
//
// Not thread-safe: the option word is process-wide.

namespace tonguescan::nc {

inline constexpr int fatal = 1;
inline constexpr int verbose = 2;

// Current option word (the "get option" call).
int get_options();
// Sets the option word (the "put option" call); any int is accepted, only
// the bits 1 and 2 have a meaning.
void set_options(int options);

}  // namespace tonguescan::nc
