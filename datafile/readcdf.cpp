/*
 * Hands its arguments unchanged to the shared summary routine; what sets this entry point apart is
 * the constant kind, with its limit of four axes and its name for messages.
 */
#include "datafile/readcdf.hpp"

#include "datafile/detail/file_summary.hpp"

namespace tonguescan {

void readcdf(std::string_view filename, int& file_id, std::span<float, 4> domain_min, std::span<float, 4> domain_max,
             int& ndim, TextFieldArray var_names, int& var_count, TextField constants_name, int& ierr) {
  static constexpr detail::SummaryKind kind{false, 4, "readcdf"};
  detail::open_with_summary(kind, filename, file_id, domain_min, domain_max, ndim, var_names, var_count, constants_name,
                            ierr);
}

}  // namespace tonguescan
