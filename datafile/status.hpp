#pragma once
// The fixed ierr values that the data-file library sets itself (every other
// non-zero ierr is the status of the failing netCDF call). The values are
// part of the interface: callers and stored scripts test them by number.
// Several meanings share a number; each routine's header says which of them
// it can return.

namespace tonguescan::status {

inline constexpr int ok = 0;

// getdef, getcdf, opncdf, readcdf, getvars: a variable outside the
// convention (not float, or on more than four axes).
inline constexpr int outside_convention = 1;
// putcdf: more than four axes asked for.
inline constexpr int putcdf_too_many_axes = 1;

// getdat, getsdat: the variable could not be looked up (getdef failed, or
// its number could not be found).
inline constexpr int slice_variable_unknown = 1;
// getdat, getsdat: no stored time equals the requested one.
inline constexpr int slice_unknown_time = 2;
// getdat: a level below 0 or beyond the variable's levels.
inline constexpr int getdat_level_out_of_range = 3;
// getsdat: the box reaches beyond the variable along x, y or z.
inline constexpr int getsdat_box_beyond_x = 7;
inline constexpr int getsdat_box_beyond_y = 8;
inline constexpr int getsdat_box_beyond_z = 9;
// getdat, getsdat: the "time" dimension or variable could not be inquired.
inline constexpr int slice_time_axis_unreadable = 10;
// getdat, getsdat: the block read itself failed.
inline constexpr int slice_read_failed = 10;

// crecdf: ndim outside 0 to 4, or domain bounds shorter than ndim.
inline constexpr int crecdf_bad_argument = 10;
// The explicit-length entry points: a required argument is missing (null).
inline constexpr int entry_point_bad_argument = 10;
// putdef: more than four axes asked for.
inline constexpr int putdef_too_many_axes = 10;

// Every routine that fills or reads a caller array: the array cannot hold
// what the file holds (or what the call would move); nothing is written past
// its end.
inline constexpr int caller_array_too_small = 11;

}  // namespace tonguescan::status
