#pragma once
// Storing a two-dimensional longitude-latitude field as one variable of a
// data file, at one time and on one level (1050), and on creating the file
// also writing its constants file.

#include <span>
#include <string>
#include <string_view>

namespace tonguescan {

// file_name: path of the data file (a blank-padded field; trailing blanks
//   are not part of it). The constants file is file_name without trailing
//   blanks followed by "_cst", never cut.
// var_name: name of the variable (trailing blanks are not part of it).
// field: nx * ny values, longitude index fastest; field[0] is cell (1, 1) at
//   (lon0, lat0), field[(j-1)*nx + (i-1)] cell (i, j) at
//   (lon0 + (i-1)*dx, lat0 + (j-1)*dy). Degrees.
// time: the time coordinate under which the field is stored.
// create_flag: 1 creates the data file (overwriting) with domain
//   x lon0..lon0+(nx-1)*dx, y lat0..lat0+(ny-1)*dy, z 1050..1050 and a fourth
//   pair time..time, and writes the constants file; 0 opens an existing one.
// define_flag: 1 defines the variable (x, y, z = 1, time; missing_data
//   -999.99) before writing; any other value: it exists already.
//
// A failed step prints its line on standard output and ends the process with
// exit status 2 (a run that wrote no data must not report success):
//   " *** Invalid create flag ***" (create_flag not 0 or 1, nothing touched),
//   " *** Problem to open netcdf file ***", " *** Problem to create netcdf
//   file ***", " *** Problem to write definition ***", " *** Problem to write
//   data ***" (a field shorter than nx * ny fails here).
// Inside a ScopedRunFailurePolicy (process_end.hpp) the line is printed and
// RunFailure(2) thrown instead of ending the process.
// The outcome of the constants file write and of the close is not checked;
// the library's option word applies to them.
// A created data file and its constants file are written under hidden names
// in the directory of the final names and renamed on success. A process
// killed on the way leaves them behind; their names start with this prefix
// of the writing process (and end in ".tmp"), so that whoever finishes its
// work can remove them.
std::string temporary_name_prefix(long pid);

// The two hidden files of a data file to be created, made ahead of the
// write, empty, under the names the write gives them. Creating a file is
// the dearest part of writing a small one (the file system allocates and
// links an inode, and on parallel file systems asks a metadata server), so
// a caller that writes many data files from one thread (the netCDF library
// is not thread-safe) has them made on its other threads; the write then
// only fills them and renames them into place.
// Holds the files until a write takes them; removes those it still holds
// when released or destroyed. A process killed in between leaves them as
// the write would: hidden, with the prefix above.
class DataFileReservation {
 public:
  DataFileReservation() = default;
  DataFileReservation(DataFileReservation&& other) noexcept;
  DataFileReservation& operator=(DataFileReservation&& other) noexcept;
  DataFileReservation(const DataFileReservation&) = delete;
  DataFileReservation& operator=(const DataFileReservation&) = delete;
  ~DataFileReservation() { release(); }

  // Creates both files for the data file `final_data` (trailing blanks not
  // part of it); false, and nothing held, when they cannot be created: the
  // write then makes its own and reports the failure as it always does.
  bool reserve(const std::string& final_data);
  // Removes the files still held.
  void release();

  bool held_for(const std::string& final_data) const { return !data_.empty() && final_ == final_data; }
  const std::string& data() const { return data_; }
  const std::string& constants() const { return constants_; }
  // The write took the files (renamed or removed them).
  void forget();

 private:
  std::string final_, data_, constants_;
};

// reserved: files made ahead for file_name, or null. Used only when a file
// is created (create_flag 1) under the name they were made for; taken
// either way, so that they never outlive the call.
void writecdf2d(std::string_view file_name, std::string_view var_name, std::span<const float> field, float time,
                float dx, float dy, float lon0, float lat0, int nx, int ny, int create_flag, int define_flag,
                DataFileReservation* reserved = nullptr);

}  // namespace tonguescan
