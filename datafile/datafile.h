#ifndef TONGUESCAN_DATAFILE_H
#define TONGUESCAN_DATAFILE_H
/* The data-file library for C (C99) and for Fortran through bind(C).
 *
 * One entry point per routine, named "cpp_" + the routine's name, with the
 * routine's own argument list and these rules:
 * - every argument is passed by pointer (int = 32-bit signed, float = 32-bit
 *   IEEE);
 * - each text is followed by a pointer to its length: an input text is
 *   handed on as a field of exactly that many characters (trailing blanks
 *   and, where the routine says so, NULs ignored); an output text is filled
 *   from the start of the caller's buffer and padded with blanks up to that
 *   length (no NUL is added). A list of names is one buffer of fields of
 *   that length each, one after another;
 * - a negative or missing (null) length counts as 0, and a null text as an
 *   empty one;
 * - arrays carry no size, as in the Fortran convention: a data or level
 *   array must have room for what the file holds or the call moves; the
 *   fixed-size arrays have the sizes given below. (The C++ interface takes
 *   spans and reports a caller array too small instead.)
 * - null pointers: a null array of data is taken as an array of no values
 *   (the routine then fails as for a too short array); a null scalar input
 *   or null fixed-size input array makes the call do nothing but set *ierr
 *   (when given) to TONGUESCAN_ENTRY_POINT_BAD_ARGUMENT; a null output is
 *   written to a discarded place.
 * Each entry point does nothing but call its routine: the C++ headers
 * (datafile/<routine>.hpp, datafile_extra/<routine>.hpp) give the contracts,
 * messages and ierr values. Not thread-safe, like the routines. */

#ifdef __cplusplus
extern "C" {
#endif

/* The fixed ierr values that the library sets itself (any other non-zero
 * ierr is the status of the failing netCDF call). */
enum {
  TONGUESCAN_OUTSIDE_CONVENTION = 1,
  TONGUESCAN_PUTCDF_TOO_MANY_AXES = 1,
  TONGUESCAN_SLICE_VARIABLE_UNKNOWN = 1,
  TONGUESCAN_SLICE_UNKNOWN_TIME = 2,
  TONGUESCAN_GETDAT_LEVEL_OUT_OF_RANGE = 3,
  TONGUESCAN_GETSDAT_BOX_BEYOND_X = 7,
  TONGUESCAN_GETSDAT_BOX_BEYOND_Y = 8,
  TONGUESCAN_GETSDAT_BOX_BEYOND_Z = 9,
  TONGUESCAN_SLICE_TIME_AXIS_UNREADABLE = 10,
  TONGUESCAN_SLICE_READ_FAILED = 10,
  TONGUESCAN_CRECDF_BAD_ARGUMENT = 10,
  TONGUESCAN_ENTRY_POINT_BAD_ARGUMENT = 10,
  TONGUESCAN_PUTDEF_TOO_MANY_AXES = 10,
  TONGUESCAN_CALLER_ARRAY_TOO_SMALL = 11
};

/* Bits of the error-handling option word (start value: both). */
enum { TONGUESCAN_NC_FATAL = 1, TONGUESCAN_NC_VERBOSE = 2 };

void cpp_get_options(int* options);
void cpp_set_options(const int* options);

/* Files and text fields. */
void cpp_crecdf(const char* filename, const int* filename_length, int* file_id, const float* domain_min,
                const float* domain_max, const int* ndim, const char* constants_name, const int* constants_name_length,
                int* ierr);
void cpp_cdfwopn(const char* filename, const int* filename_length, int* file_id, int* ierr);
void cpp_cdfopn(const char* filename, const int* filename_length, int* file_id, int* ierr);
void cpp_clscdf(const int* file_id, int* ierr);
int cpp_strend(const char* text, const int* text_length);
int cpp_strbeg(const char* text, const int* text_length);

/* Definitions. dim_sizes, var_min, var_max, stag: 4 values each. */
void cpp_putdef(const int* file_id, const char* var_name, const int* name_length, const int* ndim,
                const float* missing_value, const int* dim_sizes, const float* var_min, const float* var_max,
                const float* stag, int* ierr);
void cpp_getdef(const int* file_id, const char* var_name, const int* name_length, int* ndim, float* missing_value,
                int* dim_sizes, float* var_min, float* var_max, float* stag, int* ierr);

/* Time slices and boxes. data: room for the slice or box. */
void cpp_putdat(const int* file_id, const char* var_name, const int* name_length, const float* time_value,
                const int* level, const float* data, int* ierr);
void cpp_getdat(const int* file_id, const char* var_name, const int* name_length, const float* time_value,
                const int* level, float* data, int* ierr);
void cpp_getsdat(const int* file_id, const char* var_name, const int* name_length, const float* time_value,
                 const int* x_start, const int* y_start, const int* z_start, const int* x_count, const int* y_count,
                 const int* z_count, float* data, int* ierr);

/* The time axis, the start date and the levels. */
void cpp_gettimes(const int* file_id, float* time_values, int* time_count, int* ierr);
void cpp_puttimes(const int* file_id, const float* time_values, const int* time_count, int* ierr);
void cpp_getntim(const int* file_id, int* time_count, int* ierr);
/* start_date: 5 values. */
void cpp_getstart(const int* file_id, int* start_date, int* ierr);
void cpp_putstart(const int* file_id, const int* start_date, int* ierr);
void cpp_getlevs(const int* file_id, int* level_count, float* aklev, float* bklev, float* aklay, float* bklay,
                 int* ierr);

/* Constants files. grid_record: 14 values; start_date: 5 values; the four
 * coefficient arrays: grid_record[8] (nz) values each. */
void cpp_wricst(const char* filename, const int* filename_length, const int* grid_record, const float* aklev,
                const float* bklev, const float* aklay, const float* bklay, const int* start_date);
void cpp_globcst(const char* filename, const int* filename_length, const int* grid_record, const float* aklev,
                 const float* bklev, const float* aklay, const float* bklay, const int* start_date);
/* start_date: 4 values (starty, startm, startd, starth). */
void cpp_writelmcst(const int* file_id, const int* nx, const int* ny, const int* nz, const float* pollon,
                    const float* pollat, const float* lonmin, const float* lonmax, const float* latmin,
                    const float* latmax, const float* dellon, const float* dellat, const int* dattyp, const int* datver,
                    const int* cstver, const float* psref, const float* tstar, const float* tbeta, const float* pintf,
                    const float* p0top, const int* start_date);
void cpp_getgrid(const int* file_id, float* dellon, float* dellat, int* ierr);
void cpp_getdattyp(const int* file_id, int* dattyp, int* ierr);
void cpp_getpole(const int* file_id, float* pollon, float* pollat, int* ierr);
void cpp_getmc2grid(const int* file_id, float* polx, float* poly, float* delx, float* shem, float* phi0, float* lam0,
                    int* ierr);
void cpp_getcfn(const int* file_id, char* constants_name, const int* constants_name_length, int* ierr);

/* Whole files, whole variables and the inventory. domain_min, domain_max:
 * 3 values (opncdf) or 4 (readcdf); var_names: fields of var_names_length
 * characters, room for every variable of the file; var_min, var_max, stag of
 * getcdf and putcdf: 3 values, dim_sizes: 4. */
void cpp_opncdf(const char* filename, const int* filename_length, int* file_id, float* domain_min, float* domain_max,
                int* ndim, char* var_names, const int* var_names_length, int* var_count, char* constants_name,
                const int* constants_name_length, int* ierr);
void cpp_readcdf(const char* filename, const int* filename_length, int* file_id, float* domain_min, float* domain_max,
                 int* ndim, char* var_names, const int* var_names_length, int* var_count, char* constants_name,
                 const int* constants_name_length, int* ierr);
/* var_name is in and out: on return the name as stored, blank-padded. */
void cpp_getcdf(const int* file_id, char* var_name, const int* name_length, int* ndim, float* missing_value,
                int* dim_sizes, float* var_min, float* var_max, float* stag, float* data, int* ierr);
void cpp_putcdf(const int* file_id, const char* var_name, const int* name_length, const int* ndim,
                const float* missing_value, const int* dim_sizes, const float* var_min, const float* var_max,
                const float* stag, const float* data, int* ierr);
void cpp_getdim(const int* file_id, const char* var_name, const int* name_length, int* x_size, int* y_size, int* z_size,
                int* ierr);
void cpp_getvars(const int* file_id, int* var_count, char* var_names, const int* var_names_length, int* ierr);
void cpp_new_gettra(const int* file_id, const char* var_name, const int* name_length, const int* series_index,
                    const int* series_length, float* data, int* ierr);

#ifdef __cplusplus
}
#endif

#endif /* TONGUESCAN_DATAFILE_H */
