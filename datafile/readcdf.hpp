#pragma once
// Opening a data file read-only together with its summary.

#include <span>
#include <string_view>

#include "datafile/text_field.hpp"
#include "datafile/text_field_array.hpp"

namespace tonguescan {

// opncdf (opncdf.hpp) with two differences: the file is opened read-only
// only, and the domain has up to four axes ("domxmin" ... "domamax"), so
// ndim ranges from 0 to 4. The failure message is opncdf's, word for word;
// the caller-array message names readcdf.
void readcdf(std::string_view filename, int& file_id, std::span<float, 4> domain_min, std::span<float, 4> domain_max,
             int& ndim, TextFieldArray var_names, int& var_count, TextField constants_name, int& ierr);

}  // namespace tonguescan
