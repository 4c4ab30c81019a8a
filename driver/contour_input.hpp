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

// Stores a name given by a caller instead of fort.10 (a batch manifest, the
// detection API) under the same rules as fort.10's names: it fits the
// variant's field, is not empty and holds no control byte. Throws RunStop
// (exit_bad_input) naming `what` otherwise.
void store_request_name(const Variant& v, FixedText<200>& field, std::string_view text, const char* what);

// Throws RunStop (exit_bad_input) when the output, or the constants file of
// a data file, is the contour file (by device and inode where both exist,
// else by normalised path); with run_file_too also when it is fort.10.
// `where` begins the message.
void check_outputs_apart_from_inputs(const Variant& v, const RunParameters& p, const std::string& where,
                                     bool run_file_too);

// The echo line, without its line end.
std::string echo_line(const Variant& v, const Run& run);

// Reads the contour file and keeps the records of the requested hemisphere
// code and level at 1..run.n. Throws RunStop (exit_bad_input) when the file
// cannot be opened, a value is malformed, or more points are selected than
// the tripled contour can hold.
void read_contour_records(const Variant& v, Run& run);

// The same for contour file `name` with the selection given: the records of
// `hem_code` and `level`, each null for any (for a tool that draws a
// contour file as the program reads it).
void read_contour_records_of(const Variant& v, const std::string& name, Run& run, const FixedText<2>* hem_code,
                             const std::int32_t* level);

// Decides the hemisphere and checks the latitudes of records 2..n; throws
// RunStop(exit_bad_input, inconsistent_latitudes_line) when they mix.
// Then normalises: longitude >= 180 loses 360 once, latitudes become absolute.
void check_and_normalise(Run& run);

// Closed contour 1..m, projection, maxseg, tripling, labels 0 and cumulative
// distances over 1..3m. Entries above 3m are zero.
void build_contour(Run& run);

}  // namespace tonguescan
