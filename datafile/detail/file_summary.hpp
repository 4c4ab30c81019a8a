#pragma once
// The shared body of opncdf and readcdf: open a data file and read its
// summary. Internal to the library; clients call opncdf or readcdf.

#include <span>
#include <string_view>

#include "datafile/text_field.hpp"
#include "datafile/text_field_array.hpp"

namespace tonguescan::detail {

struct SummaryKind {
  bool try_writable_first;   // opncdf: read-write open, then read-only
  int domain_axes;           // number of "dom" letters tried, 3 or 4
  std::string_view routine;  // for the caller-array message
};

void open_with_summary(const SummaryKind& kind, std::string_view filename, int& file_id, std::span<float> domain_min,
                       std::span<float> domain_max, int& ndim, TextFieldArray var_names, int& var_count,
                       TextField constants_name, int& ierr);

}  // namespace tonguescan::detail
