#pragma once
// Creating, opening and closing data files.
//
// Conventions of the whole data-file library:
// - file_id: identifier of an open file; -1 after a failed create or open.
//   After a close (also one made by a routine on its failure path) it is no
//   longer valid.
// - ierr: 0 on success; otherwise the failing netCDF status (negative) or a
//   fixed library value as each routine says.
// - Messages: one line on standard output beginning with a blank.
// - Error-handling option word (options.hpp): saved, set to nc::verbose (2)
//   and restored by crecdf and clscdf; set to 2 and left there by cdfwopn
//   and cdfopn. With the option at 2 a failed netCDF call prints one
//   diagnostic line on standard error and the routine goes on.
// None of these routines ends the process while the option is at 2.

#include <span>
#include <string_view>

namespace tonguescan {

// Creates a data file (overwriting a file of that name), classic format, and
// writes its global attributes: for axes i = 1..ndim, letters "xyza",
// "dom<letter>min" = domain_min[i-1] and "dom<letter>max" = domain_max[i-1]
// (float, one value each, in that order), then the text attribute
// "constants_file_name" = constants_name up to its last non-blank character,
// left out when constants_name is "0" followed only by blanks.
// filename is used up to its last non-blank character.
// On success the file is open in data mode with no dimensions or variables,
// ierr = 0.
// Failures:
// - ndim < 0 or > 4: prints "*ERROR*: When calling crecdf, the number of
//   domain dimensions must be between 0 and 4.", creates nothing, ierr = 10;
// - domain_min or domain_max holds fewer than ndim values: prints
//   "*ERROR*: When calling crecdf, the domain bounds must hold ndim values.",
//   creates nothing, ierr = 10;
// - a failing netCDF call: prints "ERROR: An error occurred while attempting
//   to create the data file in subroutine crecdf.", restores the option,
//   closes the file if it was created (it is not removed), ierr = the failing
//   status (not that of the close).
// file_id is -1 after every failure.
void crecdf(std::string_view filename, int& file_id, std::span<const float> domain_min,
            std::span<const float> domain_max, int ndim, std::string_view constants_name, int& ierr);

// Opens an existing data file for reading and writing (cdfwopn) or read-only
// (cdfopn), in data mode. filename is used up to its last character that is
// neither blank nor NUL (an empty name fails). ierr = the open status;
// file_id = -1 on failure. No message of their own; the option word is set
// to 2 and not restored.
void cdfwopn(std::string_view filename, int& file_id, int& ierr);
void cdfopn(std::string_view filename, int& file_id, int& ierr);

// Closes a file. ierr = the close status; no message of its own. The option
// word is saved, set to 2 and restored.
void clscdf(int file_id, int& ierr);

// Whether new records of an open file (and, at the end of define mode, its
// fixed variables) are first written with fill values, the dependency's
// default. Without, a writer that writes every value of each record it
// starts gets the same file for about half the writes. Returns the status;
// no message of its own, the option word applies as to every call.
int set_record_prefill(int file_id, bool prefill);

}  // namespace tonguescan
