// Entry points of the whole-file and whole-variable routines and of the
// inventory.
#include <array>
#include <span>

#include "datafile/cpp_entry_points.hpp"
#include "datafile/detail/entry_arguments.hpp"
#include "datafile/getcdf.hpp"
#include "datafile/opncdf.hpp"
#include "datafile/putcdf.hpp"
#include "datafile/readcdf.hpp"
#include "datafile_extra/getdim.hpp"
#include "datafile_extra/getvars.hpp"
#include "datafile_extra/new_gettra.hpp"

using tonguescan::detail::caller_array;
using tonguescan::detail::caller_names;
using tonguescan::detail::fixed_out;
using tonguescan::detail::given;
using tonguescan::detail::out;
using tonguescan::detail::refuse_call;
using tonguescan::detail::text_in;
using tonguescan::detail::text_out;

extern "C" {

// Nothing is refused here: the filename may be empty, the file id is an output, and the two other
// lengths count as 0 when null.
void cpp_opncdf(const char* filename, const int* filename_length, int* file_id, float* domain_min, float* domain_max,
                int* ndim, char* var_names, const int* var_names_length, int* var_count, char* constants_name,
                const int* constants_name_length, int* ierr) {
  int scratch_err = 0, scratch_id = 0, scratch_ndim = 0, scratch_count = 0;
  // opncdf fills three domain values where readcdf fills four, although the two entry points have
  // the same argument list. A caller who moves from this one to cpp_readcdf must enlarge both
  // domain arrays, as the compiler cannot notice the difference.
  std::array<float, 3> scratch_min{}, scratch_max{};
  tonguescan::opncdf(text_in(filename, filename_length), out(file_id, scratch_id),
                     fixed_out(domain_min, std::span(scratch_min)), fixed_out(domain_max, std::span(scratch_max)),
                     out(ndim, scratch_ndim), caller_names(var_names, var_names_length), out(var_count, scratch_count),
                     text_out(constants_name, constants_name_length), out(ierr, scratch_err));
}

void cpp_readcdf(const char* filename, const int* filename_length, int* file_id, float* domain_min, float* domain_max,
                 int* ndim, char* var_names, const int* var_names_length, int* var_count, char* constants_name,
                 const int* constants_name_length, int* ierr) {
  int scratch_err = 0, scratch_id = 0, scratch_ndim = 0, scratch_count = 0;
  // Four elements to match readcdf; the three used for opncdf would not fit its fixed-size
  // outputs.
  std::array<float, 4> scratch_min{}, scratch_max{};
  tonguescan::readcdf(text_in(filename, filename_length), out(file_id, scratch_id),
                      fixed_out(domain_min, std::span(scratch_min)), fixed_out(domain_max, std::span(scratch_max)),
                      out(ndim, scratch_ndim), caller_names(var_names, var_names_length), out(var_count, scratch_count),
                      text_out(constants_name, constants_name_length), out(ierr, scratch_err));
}

// var_name is writable because it carries the requested name in and the stored name out. The same
// length bounds both directions, so a buffer cut to the requested name leaves no room for a longer
// stored one.
void cpp_getcdf(const int* file_id, char* var_name, const int* name_length, int* ndim, float* missing_value,
                int* dim_sizes, float* var_min, float* var_max, float* stag, float* data, int* ierr) {
  int scratch_err = 0, scratch_ndim = 0;
  float scratch_missing = 0.0f;
  // The sizes cover four axes, while the minima, maxima and staggering below cover three; the
  // scratch arrays follow that split.
  std::array<int, 4> scratch_sizes{};
  std::array<float, 3> scratch_min{}, scratch_max{}, scratch_stag{};
  if (!given(file_id)) return refuse_call(ierr);
  // data is passed without a known size, so the caller must have room for the whole variable.
  // cpp_getdef can supply the dimension sizes beforehand.
  tonguescan::getcdf(*file_id, text_out(var_name, name_length), out(ndim, scratch_ndim),
                     out(missing_value, scratch_missing), fixed_out(dim_sizes, std::span(scratch_sizes)),
                     fixed_out(var_min, std::span(scratch_min)), fixed_out(var_max, std::span(scratch_max)),
                     fixed_out(stag, std::span(scratch_stag)), caller_array(data), out(ierr, scratch_err));
}

void cpp_putcdf(const int* file_id, const char* var_name, const int* name_length, const int* ndim,
                const float* missing_value, const int* dim_sizes, const float* var_min, const float* var_max,
                const float* stag, const float* data, int* ierr) {
  int scratch_err = 0;
  // data is not in this list: a null data array is handed on as an array of no values, and putcdf
  // then decides the outcome.
  if (!given(file_id, ndim, missing_value, dim_sizes, var_min, var_max, stag)) return refuse_call(ierr);
  // The spans always claim four sizes and three values for each of the other arrays, whatever ndim
  // is, so callers must supply full arrays even for a variable with fewer axes.
  tonguescan::putcdf(*file_id, text_in(var_name, name_length), *ndim, *missing_value,
                     std::span<const int, 4>(dim_sizes, 4), std::span<const float, 3>(var_min, 3),
                     std::span<const float, 3>(var_max, 3), std::span<const float, 3>(stag, 3), caller_array(data),
                     out(ierr, scratch_err));
}

void cpp_getdim(const int* file_id, const char* var_name, const int* name_length, int* x_size, int* y_size, int* z_size,
                int* ierr) {
  int scratch_err = 0;
  // A separate slot for each axis, so that any of the three sizes can be left out on its own.
  std::array<int, 3> scratch{};
  if (!given(file_id)) return refuse_call(ierr);
  tonguescan::getdim(*file_id, text_in(var_name, name_length), out(x_size, scratch[0]), out(y_size, scratch[1]),
                     out(z_size, scratch[2]), out(ierr, scratch_err));
}

// The names lie one after another in fields of equal width: with a length of 80 the third name
// starts at offset 160. The buffer needs a field for every variable in the file, and a null length
// makes each field 0 characters wide.
void cpp_getvars(const int* file_id, int* var_count, char* var_names, const int* var_names_length, int* ierr) {
  int scratch_err = 0, scratch_count = 0;
  if (!given(file_id)) return refuse_call(ierr);
  tonguescan::getvars(*file_id, out(var_count, scratch_count), caller_names(var_names, var_names_length),
                      out(ierr, scratch_err));
}

// The index and the length of the series are inputs and go on unchanged. Because data has no size
// of its own, series_length must describe the series truthfully and data must have room for the
// values read.
void cpp_new_gettra(const int* file_id, const char* var_name, const int* name_length, const int* series_index,
                    const int* series_length, float* data, int* ierr) {
  int scratch_err = 0;
  if (!given(file_id, series_index, series_length)) return refuse_call(ierr);
  tonguescan::new_gettra(*file_id, text_in(var_name, name_length), *series_index, *series_length, caller_array(data),
                         out(ierr, scratch_err));
}

}  // extern "C"
