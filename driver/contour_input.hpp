#pragma once
// Start of a run: the run parameter file, the contour records, their checks
// and the closed, projected and tripled contour.

#include <cstdio>
#include <string>

#include "driver/run.hpp"
#include "driver/variant.hpp"

namespace tonguescan {

inline constexpr const char* run_parameter_file = "fort.10";
inline constexpr const char* inconsistent_latitudes_line = " Inconsistent latitudes: must be all on NH or SH";

// Reads "fort.10" from the working directory into run.params.
// Throws RunStop (exit_bad_input) when it is missing, short or malformed, or
// names a file longer than the variant's name field.
void read_run_parameters(const Variant& v, Run& run);

// The echo line, without its line end.
std::string echo_line(const Variant& v, const Run& run);

// Reads the contour file and keeps the records of the requested hemisphere
// code and level at 1..run.n. Throws RunStop (exit_bad_input) when the file
// cannot be opened, a value is malformed, or more points are selected than
// the tripled contour can hold.
void read_contour_records(const Variant& v, Run& run);

// Decides the hemisphere and checks the latitudes of records 2..n; throws
// RunStop(exit_bad_input, inconsistent_latitudes_line) when they mix.
// Then normalises: longitude >= 180 loses 360 once, latitudes become absolute.
void check_and_normalise(Run& run);

// Closed contour 1..m, projection, maxseg, tripling, labels 0 and cumulative
// distances over 1..3m. Entries above 3m are zero.
void build_contour(Run& run);

}  // namespace tonguescan
