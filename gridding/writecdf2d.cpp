#include "gridding/writecdf2d.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>
#include <utility>

#include "datafile/lifecycle.hpp"
#include "datafile/message.hpp"
#include "datafile/options.hpp"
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
  end_process(failed_run, " " + std::string(line));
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

// Names under which a new data file and its constants file are written
// until both are complete: in the directory of the final names (a rename
// within one file system is atomic), hidden, and unique per process and call.
struct TemporaryNames {
  std::string data, constants;

  explicit TemporaryNames(const std::string& final_data) {
    static std::atomic<unsigned> calls{0};
    const std::size_t slash = final_data.rfind('/');
    const std::string dir = slash == std::string::npos ? "" : final_data.substr(0, slash + 1);
    const std::string tag = temporary_name_prefix(::getpid()) + std::to_string(calls++);
    data = dir + tag + ".tmp";
    constants = dir + tag + "_cst.tmp";
  }
  TemporaryNames(std::string d, std::string c) : data(std::move(d)), constants(std::move(c)) {}
  // Explicit, not left to a destructor: the failure path may end the
  // process, which runs none.
  void remove() const {
    ::unlink(data.c_str());
    ::unlink(constants.c_str());
  }
};

// Names made ahead when they fit this write, else fresh ones (and the
// unfit ones removed): the reservation is empty afterwards either way.
TemporaryNames names_for(const std::string& final_data, DataFileReservation* reserved) {
  if (reserved != nullptr && reserved->held_for(final_data)) {
    TemporaryNames names(reserved->data(), reserved->constants());
    reserved->forget();
    return names;
  }
  if (reserved != nullptr) reserved->release();
  return TemporaryNames(final_data);
}

bool create_empty(const std::string& path) {
  int fd;
  do {
    fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

// The steps of a created file. Every failure ends in `fail` with one of the
// documented lines; until the renames at the end nothing exists under the
// final names, so a failed run leaves an earlier good file as it was and
// never a damaged one.
void create_and_write(const std::string& final_data, const std::string& constants_name, std::string_view var_name,
                      std::span<const float> field, float time, float dx, float dy, float xmin, float ymin, float xmax,
                      float ymax, int nx, int ny, int define_flag, DataFileReservation* reserved) {
  // A reserved file exists already (empty): the create below truncates
  // it, which gives the same bytes as creating it.
  const TemporaryNames temp = names_for(final_data, reserved);
  const char* failed_line = "*** Problem to create netcdf file ***";
  int file_id = -1;
  int ierr = 0;
  bool step_failed = false;
  {
    // The constants file reports no status: its failures are caught as the
    // option word's "end the process", turned into a failure of this call.
    ScopedRunFailurePolicy policy;
    try {
      const std::array<float, 4> domain_min{xmin, ymin, level_value, time};
      const std::array<float, 4> domain_max{xmax, ymax, level_value, time};
      // The attribute names the final constants file, not the temporary one.
      crecdf(temp.data, file_id, domain_min, domain_max, 4, constants_name, ierr);
      if (ierr != 0) throw RunFailure(failed_run, "");
      // This file gets one record, and every value of it (the time and the
      // whole field) is written below: filling the record first would write
      // it twice for the same bytes. Should the call fail, the fill stays,
      // which changes nothing but the time taken.
      set_record_prefill(file_id, false);
      const std::array<int, 14> grid_record{nx,
                                            ny,
                                            thousandths(ymax),
                                            thousandths(xmin),
                                            thousandths(ymin),
                                            thousandths(xmax),
                                            thousandths(dx),
                                            thousandths(dy),
                                            1,
                                            1,
                                            0,
                                            0,
                                            0,
                                            90000};
      const std::array<float, 1> coefficient{0.0f};
      const std::array<int, 5> start_date{0, 0, 0, 0, 0};
      const int saved = nc::get_options();
      nc::set_options(nc::fatal | nc::verbose);
      try {
        wricst(temp.constants, grid_record, coefficient, coefficient, coefficient, coefficient, start_date);
      } catch (...) {
        nc::set_options(saved);
        throw;
      }
      nc::set_options(saved);

      if (define_flag == 1) {
        failed_line = "*** Problem to write definition ***";
        const std::array<int, 4> dim_sizes{nx, ny, 1, 0};
        const std::array<float, 4> var_min{xmin, ymin, level_value, 0.0f};
        const std::array<float, 4> var_max{xmax, ymax, level_value, 0.0f};
        const std::array<float, 4> stag{0.0f, 0.0f, 0.0f, 0.0f};
        putdef(file_id, var_name, 4, missing_value, dim_sizes, var_min, var_max, stag, ierr);
        if (ierr != 0) throw RunFailure(failed_run, "");
      }
      failed_line = "*** Problem to write data ***";
      putdat(file_id, var_name, time, 0, field, ierr);
      if (ierr != 0) throw RunFailure(failed_run, "");
      // The close writes what the library still holds: a failed close is a
      // failed data write, not a success.
      clscdf(file_id, ierr);
      file_id = -1;
      if (ierr != 0) throw RunFailure(failed_run, "");
    } catch (const RunFailure&) {
      step_failed = true;
    }
  }  // closes whatever the failed step left open
  if (step_failed) {
    temp.remove();
    fail(failed_line);
  }
  // The constants file first: a data file under its final name always has
  // its constants file next to it.
  if (::rename(temp.constants.c_str(), constants_name.c_str()) != 0 ||
      ::rename(temp.data.c_str(), final_data.c_str()) != 0) {
    temp.remove();
    fail("*** Problem to create netcdf file ***");
  }
}

}  // namespace

std::string temporary_name_prefix(long pid) { return ".tonguescan-" + std::to_string(pid) + "-"; }

DataFileReservation::DataFileReservation(DataFileReservation&& other) noexcept
    : final_(std::move(other.final_)), data_(std::move(other.data_)), constants_(std::move(other.constants_)) {
  other.forget();
}

DataFileReservation& DataFileReservation::operator=(DataFileReservation&& other) noexcept {
  if (this != &other) {
    release();
    final_ = std::move(other.final_);
    data_ = std::move(other.data_);
    constants_ = std::move(other.constants_);
    other.forget();
  }
  return *this;
}

bool DataFileReservation::reserve(const std::string& final_data) {
  release();
  TemporaryNames names(final_data);
  if (!create_empty(names.data)) return false;
  if (!create_empty(names.constants)) {
    ::unlink(names.data.c_str());
    return false;
  }
  final_ = final_data;
  data_ = std::move(names.data);
  constants_ = std::move(names.constants);
  return true;
}

void DataFileReservation::release() {
  if (!data_.empty()) {
    ::unlink(data_.c_str());
    ::unlink(constants_.c_str());
  }
  forget();
}

void DataFileReservation::forget() {
  final_.clear();
  data_.clear();
  constants_.clear();
}

void writecdf2d(std::string_view file_name, std::string_view var_name, std::span<const float> field, float time,
                float dx, float dy, float lon0, float lat0, int nx, int ny, int create_flag, int define_flag,
                DataFileReservation* reserved) {
  if (create_flag != 0 && create_flag != 1) {
    if (reserved != nullptr) reserved->release();
    fail("*** Invalid create flag ***");
  }

  const float xmin = lon0;
  const float xmax = static_cast<float>(nx - 1) * dx + xmin;
  const float ymin = lat0;
  const float ymax = static_cast<float>(ny - 1) * dy + ymin;
  const std::string final_data(trim_blanks(file_name));
  const std::string constants_name = final_data + "_cst";

  if (create_flag == 1) {
    create_and_write(final_data, constants_name, var_name, field, time, dx, dy, xmin, ymin, xmax, ymax, nx, ny,
                     define_flag, reserved);
    return;
  }
  if (reserved != nullptr) reserved->release();

  // An existing file is changed in place, as its owner asked.
  int file_id = -1;
  int ierr = 0;
  cdfwopn(file_name, file_id, ierr);
  if (ierr != 0) fail("*** Problem to open netcdf file ***");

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
