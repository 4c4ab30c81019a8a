// Entry points of the time axis, the start date and the levels.
#include <array>
#include <span>

#include "datafile/cpp_entry_points.hpp"
#include "datafile/detail/entry_arguments.hpp"
#include "datafile/gettimes.hpp"
#include "datafile/puttimes.hpp"
#include "datafile_extra/getlevs.hpp"
#include "datafile_extra/getntim.hpp"
#include "datafile_extra/getstart.hpp"
#include "datafile_extra/putstart.hpp"

using tonguescan::detail::caller_array;
using tonguescan::detail::fixed_out;
using tonguescan::detail::given;
using tonguescan::detail::out;
using tonguescan::detail::refuse_call;

extern "C" {

// A null time_values counts as an array of no values and not as a discarded output, so it cannot
// be used to ask for the count alone; cpp_getntim does that.
void cpp_gettimes(const int* file_id, float* time_values, int* time_count, int* ierr) {
  int scratch_err = 0, scratch_count = 0;
  if (!given(file_id)) return refuse_call(ierr);
  tonguescan::gettimes(*file_id, caller_array(time_values), out(time_count, scratch_count), out(ierr, scratch_err));
}

// Here time_count is an input, unlike in cpp_gettimes, so a null pointer refuses the call.
void cpp_puttimes(const int* file_id, const float* time_values, const int* time_count, int* ierr) {
  int scratch_err = 0;
  if (!given(file_id, time_count)) return refuse_call(ierr);
  tonguescan::puttimes(*file_id, caller_array(time_values), *time_count, out(ierr, scratch_err));
}

// Needs no array, so a caller can learn the number of times first and then make room for
// cpp_gettimes.
void cpp_getntim(const int* file_id, int* time_count, int* ierr) {
  int scratch_err = 0, scratch_count = 0;
  if (!given(file_id)) return refuse_call(ierr);
  tonguescan::getntim(*file_id, out(time_count, scratch_count), out(ierr, scratch_err));
}

void cpp_getstart(const int* file_id, int* start_date, int* ierr) {
  int scratch_err = 0;
  // Five elements, because getstart fills a fixed-size date; a null start_date is redirected here.
  std::array<int, 5> scratch_date{};
  if (!given(file_id)) return refuse_call(ierr);
  tonguescan::getstart(*file_id, fixed_out(start_date, std::span(scratch_date)), out(ierr, scratch_err));
}

void cpp_putstart(const int* file_id, const int* start_date, int* ierr) {
  int scratch_err = 0;
  // start_date is checked along with the file id because the five-element span below would
  // otherwise be formed over a null pointer.
  if (!given(file_id, start_date)) return refuse_call(ierr);
  tonguescan::putstart(*file_id, std::span<const int, 5>(start_date, 5), out(ierr, scratch_err));
}

// The four coefficient arrays are independent of each other, and each must have room for the
// levels in the file. Only level_count and ierr have a discarded place to go to when null.
void cpp_getlevs(const int* file_id, int* level_count, float* aklev, float* bklev, float* aklay, float* bklay,
                 int* ierr) {
  int scratch_err = 0, scratch_count = 0;
  if (!given(file_id)) return refuse_call(ierr);
  tonguescan::getlevs(*file_id, out(level_count, scratch_count), caller_array(aklev), caller_array(bklev),
                      caller_array(aklay), caller_array(bklay), out(ierr, scratch_err));
}

}  // extern "C"
