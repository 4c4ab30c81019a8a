// Entry points of the files, the option word, the text fields, the
// definitions and the time-slice reads and writes.
#include "datafile/cpp_entry_points.hpp"

#include <array>
#include <span>

#include "datafile/detail/entry_arguments.hpp"
#include "datafile/detail/putdat_unsized.hpp"
#include "datafile/getdat.hpp"
#include "datafile/getdef.hpp"
#include "datafile/lifecycle.hpp"
#include "datafile/options.hpp"
#include "datafile/putdat.hpp"
#include "datafile/putdef.hpp"
#include "datafile/status.hpp"
#include "datafile/text_field.hpp"
#include "datafile_extra/getsdat.hpp"

using tonguescan::detail::caller_array;
using tonguescan::detail::fixed_out;
using tonguescan::detail::given;
using tonguescan::detail::out;
using tonguescan::detail::refuse_call;
using tonguescan::detail::text_in;

namespace {

// The pointer carries no length, so the caller vouches for four readable values. Call it only
// after the null check, because the span always claims four elements.
template <class T>
std::span<const T, 4> four(const T* p) {
  return std::span<const T, 4>(p, 4);
}

}  // namespace

// The C header repeats the fixed ierr values for C and Fortran callers.
static_assert(TONGUESCAN_OUTSIDE_CONVENTION == tonguescan::status::outside_convention);
// A value changed on one side only stops the build here, before callers can see a different code.
// Several names share a number, 10 for instance, so an ierr can be read only together with the
// routine that set it.
static_assert(TONGUESCAN_PUTCDF_TOO_MANY_AXES == tonguescan::status::putcdf_too_many_axes);
static_assert(TONGUESCAN_SLICE_VARIABLE_UNKNOWN == tonguescan::status::slice_variable_unknown);
static_assert(TONGUESCAN_SLICE_UNKNOWN_TIME == tonguescan::status::slice_unknown_time);
static_assert(TONGUESCAN_GETDAT_LEVEL_OUT_OF_RANGE == tonguescan::status::getdat_level_out_of_range);
static_assert(TONGUESCAN_GETSDAT_BOX_BEYOND_X == tonguescan::status::getsdat_box_beyond_x);
static_assert(TONGUESCAN_GETSDAT_BOX_BEYOND_Y == tonguescan::status::getsdat_box_beyond_y);
static_assert(TONGUESCAN_GETSDAT_BOX_BEYOND_Z == tonguescan::status::getsdat_box_beyond_z);
static_assert(TONGUESCAN_SLICE_TIME_AXIS_UNREADABLE == tonguescan::status::slice_time_axis_unreadable);
static_assert(TONGUESCAN_SLICE_READ_FAILED == tonguescan::status::slice_read_failed);
static_assert(TONGUESCAN_CRECDF_BAD_ARGUMENT == tonguescan::status::crecdf_bad_argument);
static_assert(TONGUESCAN_ENTRY_POINT_BAD_ARGUMENT == tonguescan::status::entry_point_bad_argument);
static_assert(TONGUESCAN_PUTDEF_TOO_MANY_AXES == tonguescan::status::putdef_too_many_axes);
static_assert(TONGUESCAN_CALLER_ARRAY_TOO_SMALL == tonguescan::status::caller_array_too_small);
// The two options are separate bits, 1 and 2, so a word of 3 turns both on.
static_assert(TONGUESCAN_NC_FATAL == tonguescan::nc::fatal && TONGUESCAN_NC_VERBOSE == tonguescan::nc::verbose);

extern "C" {

// There is no ierr to report through, so a null pointer simply makes the call do nothing.
void cpp_get_options(int* options) {
  if (options != nullptr) *options = tonguescan::nc::get_options();
}

// Replaces the whole word. To change one bit, read the word with cpp_get_options first and hand
// back the combined value; passing 1 alone turns the verbose bit off.
void cpp_set_options(const int* options) {
  if (options != nullptr) tonguescan::nc::set_options(*options);
}

void cpp_crecdf(const char* filename, const int* filename_length, int* file_id, const float* domain_min,
                const float* domain_max, const int* ndim, const char* constants_name, const int* constants_name_length,
                int* ierr) {
  // These locals take the outputs for which the caller passed null, so the routine can always
  // write through a reference. They have to live until the routine returns.
  int scratch_id = 0, scratch_err = 0;
  // This check must come before the range test below, which dereferences ndim.
  if (!given(ndim)) return refuse_call(ierr);
  // Only the caller's ndim says how long the domain arrays are; crecdf
  // itself refuses values outside 0 to 4.
  const std::size_t n = *ndim >= 0 && *ndim <= 4 ? static_cast<std::size_t>(*ndim) : 0;
  // With ndim 3 each span covers three values. With ndim 5 or -1 the length is 0, so nothing is
  // read from the caller's arrays; casting -1 directly would give a huge length. A null array
  // becomes an empty span whatever ndim says.
  const std::span<const float> lo =
      domain_min != nullptr ? std::span<const float>(domain_min, n) : std::span<const float>();
  const std::span<const float> hi =
      domain_max != nullptr ? std::span<const float>(domain_max, n) : std::span<const float>();
  // The caller's ndim is passed on unchanged, not the limited n, so that crecdf sees the bad value
  // and can refuse it.
  tonguescan::crecdf(text_in(filename, filename_length), out(file_id, scratch_id), lo, hi, *ndim,
                     text_in(constants_name, constants_name_length), out(ierr, scratch_err));
}

// No check for missing inputs is needed: the only input is a text, and a null text counts as
// empty. The file id is an output here.
void cpp_cdfwopn(const char* filename, const int* filename_length, int* file_id, int* ierr) {
  int scratch_id = 0, scratch_err = 0;
  tonguescan::cdfwopn(text_in(filename, filename_length), out(file_id, scratch_id), out(ierr, scratch_err));
}

void cpp_cdfopn(const char* filename, const int* filename_length, int* file_id, int* ierr) {
  int scratch_id = 0, scratch_err = 0;
  tonguescan::cdfopn(text_in(filename, filename_length), out(file_id, scratch_id), out(ierr, scratch_err));
}

// The file id is an input here and is read by value, so a null pointer has to be refused before
// the call.
void cpp_clscdf(const int* file_id, int* ierr) {
  int scratch_err = 0;
  if (!given(file_id)) return refuse_call(ierr);
  tonguescan::clscdf(*file_id, out(ierr, scratch_err));
}

// The position is the return value, so there is no ierr; a null text or length is treated as an
// empty field.
int cpp_strend(const char* text, const int* text_length) { return tonguescan::strend(text_in(text, text_length)); }

int cpp_strbeg(const char* text, const int* text_length) { return tonguescan::strbeg(text_in(text, text_length)); }

// The four arrays must hold four values even when ndim is smaller: a variable with two axes still
// needs four entries in each. The name is left out of the check because a null text has a meaning
// of its own, the empty name.
void cpp_putdef(const int* file_id, const char* var_name, const int* name_length, const int* ndim,
                const float* missing_value, const int* dim_sizes, const float* var_min, const float* var_max,
                const float* stag, int* ierr) {
  int scratch_err = 0;
  if (!given(file_id, ndim, missing_value, dim_sizes, var_min, var_max, stag)) return refuse_call(ierr);
  tonguescan::putdef(*file_id, text_in(var_name, name_length), *ndim, *missing_value, four(dim_sizes), four(var_min),
                     four(var_max), four(stag), out(ierr, scratch_err));
}

void cpp_getdef(const int* file_id, const char* var_name, const int* name_length, int* ndim, float* missing_value,
                int* dim_sizes, float* var_min, float* var_max, float* stag, int* ierr) {
  int scratch_err = 0, scratch_ndim = 0;
  float scratch_missing = 0.0f;
  // The sizes match the four-element outputs of getdef, so a discarded array has as much room as a
  // real one.
  std::array<int, 4> scratch_sizes{};
  std::array<float, 4> scratch_min{}, scratch_max{}, scratch_stag{};
  // Only the file id is required. A caller interested in ndim alone may pass null for the
  // remaining outputs.
  if (!given(file_id)) return refuse_call(ierr);
  tonguescan::getdef(*file_id, text_in(var_name, name_length), out(ndim, scratch_ndim),
                     out(missing_value, scratch_missing), fixed_out(dim_sizes, std::span(scratch_sizes)),
                     fixed_out(var_min, std::span(scratch_min)), fixed_out(var_max, std::span(scratch_max)),
                     fixed_out(stag, std::span(scratch_stag)), out(ierr, scratch_err));
}

void cpp_putdat(const int* file_id, const char* var_name, const int* name_length, const float* time_value,
                const int* level, const float* data, int* ierr) {
  int scratch_err = 0;
  if (!given(file_id, time_value, level)) return refuse_call(ierr);
  // A null pointer takes the sized routine with an empty span, so the call ends like one with a
  // too short array. Handing null to the unsized routine would lose that distinction.
  if (data == nullptr) {
    tonguescan::putdat(*file_id, text_in(var_name, name_length), *time_value, *level, {}, out(ierr, scratch_err));
    return;
  }
  // A C pointer does not tell how many values follow it, so this path uses the variant that takes
  // the bare pointer. The caller must supply a full slice for the chosen level.
  tonguescan::detail::putdat_unsized(*file_id, text_in(var_name, name_length), *time_value, *level, data,
                                     out(ierr, scratch_err));
}

// Since the pointer comes without a size, the room in data cannot be compared with the slice; the
// caller must provide enough for the level or levels requested.
void cpp_getdat(const int* file_id, const char* var_name, const int* name_length, const float* time_value,
                const int* level, float* data, int* ierr) {
  int scratch_err = 0;
  if (!given(file_id, time_value, level)) return refuse_call(ierr);
  tonguescan::getdat(*file_id, text_in(var_name, name_length), *time_value, *level, caller_array(data),
                     out(ierr, scratch_err));
}

// All eight numeric inputs are dereferenced below, so one null among them refuses the call before
// the file is used. Starts and counts go on unchanged, and the box limits are left to getsdat.
void cpp_getsdat(const int* file_id, const char* var_name, const int* name_length, const float* time_value,
                 const int* x_start, const int* y_start, const int* z_start, const int* x_count, const int* y_count,
                 const int* z_count, float* data, int* ierr) {
  int scratch_err = 0;
  if (!given(file_id, time_value, x_start, y_start, z_start, x_count, y_count, z_count)) return refuse_call(ierr);
  tonguescan::getsdat(*file_id, text_in(var_name, name_length), *time_value, *x_start, *y_start, *z_start, *x_count,
                      *y_count, *z_count, caller_array(data), out(ierr, scratch_err));
}

}  // extern "C"
