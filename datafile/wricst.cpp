/*
 * Writes a complete constants file in one pass: create, define, switch to data mode, write, close.
 * The variable numbers from the definition step tell the write step where each value goes.
 */
#include "datafile/wricst.hpp"

#include "datafile/detail/constants_layout.hpp"
#include "datafile/detail/nc_ops.hpp"
#include "datafile/text_field.hpp"

namespace tonguescan {

void wricst(std::string_view filename, std::span<const int, 14> grid_record, std::span<const float> aklev,
            std::span<const float> bklev, std::span<const float> aklay, std::span<const float> bklay,
            std::span<const int, 5> start_date) {
  int id = -1;
  if (nc::create(trim_blanks(filename), id) != 0) return;
  const detail::ConstantsVariables vars = detail::define_constants(id, grid_record);
  // Has to stand between the two steps, since a new netCDF file starts in define mode and the
  // values are written in data mode.
  nc::enddef(id);
  detail::write_constants(id, vars, grid_record, aklev, bklev, aklay, bklay, start_date,
                          detail::LatitudeLimit::to_poles, detail::UndefinedWrite::attempt);
  nc::close(id);
}

}  // namespace tonguescan
