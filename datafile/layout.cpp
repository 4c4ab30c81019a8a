/*
 * Builds the names under which axes and bounds are stored, each passed through fit_field with
 * name_field: letter x and variable T give "dimx_T", "min" gives "xmin" and, for the domain,
 * "domxmin".
 */
#include "datafile/detail/layout.hpp"

#include "datafile/text_field.hpp"

namespace tonguescan::layout {

std::string dimension_name(char letter, std::string_view var_name) {
  std::string name = "dim";
  name += letter;
  name += '_';
  name += trim_blanks(var_name);
  return fit_field(name, name_field);
}

std::string axis_attribute(char letter, std::string_view what) {
  std::string name(1, letter);
  name += what;
  return fit_field(name, name_field);
}

std::string domain_attribute(char letter, std::string_view what) {
  std::string name = "dom";
  name += letter;
  name += what;
  return fit_field(name, name_field);
}

}  // namespace tonguescan::layout
