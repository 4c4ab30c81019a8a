#include "gridding/writecdf2d.hpp"

#include <array>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

#include "datafile/lifecycle.hpp"
#include "datafile/detail/message.hpp"
#include "datafile/process_end.hpp"
#include "datafile/putdat.hpp"
#include "datafile/putdef.hpp"
#include "datafile/text_field.hpp"
#include "datafile/wricst.hpp"

namespace tonguescan {

namespace {

constexpr float level_value = 1050.0f;
// -999.99 in single precision, bit pattern 0xC479FF5C.
constexpr float missing_value = -999.99f;
constexpr int failed_run = 2;

[[noreturn]] void fail(std::string_view line) {
  print_message(line);
  end_process(failed_run);
}

// 1000 * v truncated toward zero, as the constants file's thousandths of a
// degree; values beyond the int range saturate and NaN gives 0 rather than
// an undefined conversion.
int thousandths(float v) {
  const float scaled = 1000.0f * v;
  if (std::isnan(scaled)) return 0;
  if (scaled >= 2147483648.0f) return std::numeric_limits<int>::max();
  if (scaled <= -2147483648.0f) return std::numeric_limits<int>::min();
  return static_cast<int>(scaled);
}

}  // namespace

void writecdf2d(std::string_view file_name, std::string_view var_name, std::span<const float> field, float time,
                float dx, float dy, float lon0, float lat0, int nx, int ny, int create_flag, int define_flag) {
  if (create_flag != 0 && create_flag != 1) fail("*** Invalid create flag ***");

  const float xmin = lon0;
  const float xmax = static_cast<float>(nx - 1) * dx + xmin;
  const float ymin = lat0;
  const float ymax = static_cast<float>(ny - 1) * dy + ymin;
  const std::string constants_name = std::string(trim_blanks(file_name)) + "_cst";

  int file_id = -1;
  int ierr = 0;
  if (create_flag == 0) {
    cdfwopn(file_name, file_id, ierr);
    if (ierr != 0) fail("*** Problem to open netcdf file ***");
  } else {
    // Nothing reads the fourth pair; it holds the time of this call.
    const std::array<float, 4> domain_min{xmin, ymin, level_value, time};
    const std::array<float, 4> domain_max{xmax, ymax, level_value, time};
    crecdf(file_name, file_id, domain_min, domain_max, 4, constants_name, ierr);
    if (ierr != 0) fail("*** Problem to create netcdf file ***");

    const std::array<int, 14> grid_record{
        nx, ny, thousandths(ymax), thousandths(xmin), thousandths(ymin), thousandths(xmax), thousandths(dx),
        thousandths(dy), 1, 1, 0, 0, 0, 90000};
    const std::array<float, 1> coefficient{0.0f};
    const std::array<int, 5> start_date{0, 0, 0, 0, 0};
    wricst(constants_name, grid_record, coefficient, coefficient, coefficient, coefficient, start_date);
  }

  if (define_flag == 1) {
    const std::array<int, 4> dim_sizes{nx, ny, 1, 0};
    const std::array<float, 4> var_min{xmin, ymin, level_value, 0.0f};
    const std::array<float, 4> var_max{xmax, ymax, level_value, 0.0f};
    const std::array<float, 4> stag{0.0f, 0.0f, 0.0f, 0.0f};
    putdef(file_id, var_name, 4, missing_value, dim_sizes, var_min, var_max, stag, ierr);
    if (ierr != 0) fail("*** Problem to write definition ***");
  }

  putdat(file_id, var_name, time, 0, field, ierr);
  if (ierr != 0) fail("*** Problem to write data ***");

  clscdf(file_id, ierr);
}

}  // namespace tonguescan
