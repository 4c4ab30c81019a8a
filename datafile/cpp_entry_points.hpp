#pragma once
// Explicit-length entry points for C and Fortran-style callers: every
// argument by pointer, each text followed by a pointer to its length. A text
// is handed on as a field of exactly that many characters; a negative or
// missing (null) length counts as 0, and a null text as an empty one.
// Each entry point does nothing but call its routine (see lifecycle.hpp,
// putdef.hpp, putdat.hpp for the contracts).
//
// Null pointers elsewhere: an array pointer that is null is taken as an
// array of no values (the routine then fails as for a too short array: ierr
// 10 from crecdf when ndim > 0, a failed slice write from putdat); for
// cpp_putdef a null array, and for every entry point a null scalar input,
// makes the call do nothing but set *ierr (when given) to 10. Null outputs
// are written to a discarded place.

#ifdef __cplusplus
extern "C" {
#endif

void cpp_crecdf(const char* filename, const int* filename_length, int* file_id, const float* domain_min,
                const float* domain_max, const int* ndim, const char* constants_name,
                const int* constants_name_length, int* ierr);

// dim_sizes, var_min, var_max, stag: 4 values each.
void cpp_putdef(const int* file_id, const char* var_name, const int* name_length, const int* ndim,
                const float* missing_value, const int* dim_sizes, const float* var_min, const float* var_max,
                const float* stag, int* ierr);

// data: room for the slice (the array carries no size).
void cpp_putdat(const int* file_id, const char* var_name, const int* name_length, const float* time_value,
                const int* level, const float* data, int* ierr);

#ifdef __cplusplus
}
#endif
