#include "datafile/cpp_entry_points.hpp"

#include <span>
#include <string_view>

#include "datafile/lifecycle.hpp"
#include "datafile/putdat.hpp"
#include "datafile/detail/putdat_unsized.hpp"
#include "datafile/putdef.hpp"
#include "datafile/status.hpp"

namespace {

std::string_view text(const char* chars, const int* length) {
  if (chars == nullptr || length == nullptr || *length <= 0) return {};
  return {chars, static_cast<std::size_t>(*length)};
}

// Where an output without a caller's place goes.
int& out(int* p, int& scratch) { return p != nullptr ? *p : scratch; }

template <class T>
std::span<const T, 4> four(const T* p) {
  return std::span<const T, 4>(p, 4);
}

}  // namespace

extern "C" {

void cpp_crecdf(const char* filename, const int* filename_length, int* file_id, const float* domain_min,
                const float* domain_max, const int* ndim, const char* constants_name,
                const int* constants_name_length, int* ierr) {
  int scratch_id = 0, scratch_err = 0;
  if (ndim == nullptr) {
    out(ierr, scratch_err) = tonguescan::status::entry_point_bad_argument;
    return;
  }
  // Only the caller's ndim says how long the domain arrays are; crecdf
  // itself refuses values outside 0 to 4.
  const std::size_t n = *ndim >= 0 && *ndim <= 4 ? static_cast<std::size_t>(*ndim) : 0;
  const std::span<const float> lo = domain_min != nullptr ? std::span<const float>(domain_min, n) : std::span<const float>();
  const std::span<const float> hi = domain_max != nullptr ? std::span<const float>(domain_max, n) : std::span<const float>();
  tonguescan::crecdf(text(filename, filename_length), out(file_id, scratch_id), lo, hi, *ndim,
                     text(constants_name, constants_name_length), out(ierr, scratch_err));
}

void cpp_putdef(const int* file_id, const char* var_name, const int* name_length, const int* ndim,
                const float* missing_value, const int* dim_sizes, const float* var_min, const float* var_max,
                const float* stag, int* ierr) {
  int scratch_err = 0;
  if (file_id == nullptr || ndim == nullptr || missing_value == nullptr || dim_sizes == nullptr ||
      var_min == nullptr || var_max == nullptr || stag == nullptr) {
    out(ierr, scratch_err) = tonguescan::status::entry_point_bad_argument;
    return;
  }
  tonguescan::putdef(*file_id, text(var_name, name_length), *ndim, *missing_value, four(dim_sizes), four(var_min),
                     four(var_max), four(stag), out(ierr, scratch_err));
}

void cpp_putdat(const int* file_id, const char* var_name, const int* name_length, const float* time_value,
                const int* level, const float* data, int* ierr) {
  int scratch_err = 0;
  if (file_id == nullptr || time_value == nullptr || level == nullptr) {
    out(ierr, scratch_err) = tonguescan::status::entry_point_bad_argument;
    return;
  }
  if (data == nullptr) {
    tonguescan::putdat(*file_id, text(var_name, name_length), *time_value, *level, {}, out(ierr, scratch_err));
    return;
  }
  tonguescan::detail::putdat_unsized(*file_id, text(var_name, name_length), *time_value, *level, data,
                                     out(ierr, scratch_err));
}

}  // extern "C"
