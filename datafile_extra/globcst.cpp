#include "datafile_extra/globcst.hpp"

#include <string>

#include "datafile/detail/constants_layout.hpp"
#include "datafile/detail/message.hpp"
#include "datafile/detail/nc_ops.hpp"
#include "datafile/lifecycle.hpp"
#include "datafile/text_field.hpp"

namespace tonguescan {

void globcst(std::string_view filename, std::span<const int, 14> grid_record, std::span<const float> aklev,
             std::span<const float> bklev, std::span<const float> aklay, std::span<const float> bklay,
             std::span<const int, 5> start_date) {
  const PaddedText<80> name(filename);

  int id = -1, ierr = 0;
  cdfwopn(name.view(), id, ierr);
  if (ierr != 0) {
    print_message("ERROR opening netCDF-file " + std::string(name.view()));
    return;
  }
  // Every failure below closes the file again: nobody else holds its id.
  auto fail = [&](std::string_view message) {
    print_message(message);
    nc::close(id);
  };
  if (nc::redef(id) != 0) return fail("ERROR switching to netCDF redefine mode");
  const detail::ConstantsVariables vars = detail::define_constants(id, grid_record);
  if (nc::enddef(id) != 0) return fail("ERROR exiting define mode");

  // Of the writes only the last one's status is tested; a variable whose
  // definition failed (one the file already held, say) counts as a failed
  // write.
  if (detail::write_constants(id, vars, grid_record, aklev, bklev, aklay, bklay, start_date,
                              detail::LatitudeLimit::none, detail::UndefinedWrite::refuse) != 0) {
    return fail("ERROR adding cst-date as global variables");
  }
  if (nc::close(id) != 0) print_message("ERROR closing netCDF file");
}

}  // namespace tonguescan
