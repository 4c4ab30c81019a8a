#pragma once
// Reader of one variable of a CF netCDF file (classic or netCDF-4) as a
// sequence of horizontal fields on a regular longitude-latitude grid.
//
// Recognised coordinates (coordinate variables: 1-D, named as their dimension):
// - longitude: units degrees_east (or degree_east, degrees_E, degreeE, ...),
//   axis "X" or standard_name "longitude";
// - latitude: units degrees_north (...), axis "Y" or standard_name "latitude";
// - time: axis "T", standard_name "time" or units "<unit> since <date>",
//   with its calendar (standard when absent);
// - vertical: any other dimension of the variable with a coordinate
//   variable (axis "Z", a "positive" attribute or simply the one left over).
// Any other dimension of the variable must have length 1.
// Values: scale_factor / add_offset applied, _FillValue, missing_value and
// (without _FillValue) the netCDF default fill of the type mark missing
// values (NaN in the fields), as do NaN values themselves.
//
// Every netCDF call holds cf::netcdf_mutex(): readers may live in several
// threads, but their reads are serialised.
//
// Failures throw FieldError naming the file and the variable.

#include <cstddef>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "datafile/cf_file.hpp"
#include "datafile/chunks/direct_chunks.hpp"
#include "extraction/calendar.hpp"
#include "extraction/lonlat_grid.hpp"

namespace tonguescan::extraction {

// A horizontal field of more than 2^26 cells is refused (a file's, or one
// handed over in memory): a global 0.035-degree grid (10286 x 5144, 53
// million cells) passes; one field then takes two arrays of 0.5 GB at most
// (raw values and the field).
inline constexpr std::size_t max_field_cells = std::size_t{1} << 26;

struct VerticalAxis {
  std::string name;
  std::string units;
  // As the input's coordinate carries them (empty when absent), for the
  // files that describe the same levels.
  std::string standard_name, long_name, positive;
  std::vector<double> values;  // in file order
};

struct TimeAxis {
  std::string name;
  TimeUnits units;
  std::vector<double> values;  // in file order
};

class FieldReader {
 public:
  // Opens `path` and inspects variable `variable`; the file stays open
  // until the reader is destroyed.
  FieldReader(std::string path, std::string variable);
  ~FieldReader();
  FieldReader(const FieldReader&) = delete;
  FieldReader& operator=(const FieldReader&) = delete;

  const std::string& path() const { return path_; }
  const std::string& variable() const { return variable_; }
  const LonLatGrid& grid() const { return grid_; }
  // The coordinates as the file stores them: its order, every column (a
  // repeated closing column included).
  const std::vector<double>& file_lon() const { return file_lon_; }
  const std::vector<double>& file_lat() const { return file_lat_; }
  const std::optional<VerticalAxis>& vertical() const { return vertical_; }
  const std::optional<TimeAxis>& time() const { return time_; }
  // The file's global history (empty when absent): the files made from it
  // carry it on below their own line, as the netCDF tools of the field do.
  const std::string& history() const { return history_; }
  // Number of time steps (1 without a time coordinate) and of levels (1
  // without a vertical coordinate).
  std::size_t time_count() const { return time_ ? time_->values.size() : 1; }
  std::size_t level_count() const { return vertical_ ? vertical_->values.size() : 1; }
  // The date of time step t (0-based); throws FieldError when the value
  // cannot be a date. Without a time coordinate: nullopt.
  std::optional<DateTime> date(std::size_t t) const;

  // Reads the field of time step t and level k (0-based) into `out`
  // (resized to nx * ny, grid order of LonLatGrid). `scratch`, when given,
  // holds the file's raw values between calls, so that a caller reading
  // field after field allocates its buffers once.
  struct Scratch {
    std::vector<double> doubles;
    std::vector<float> floats;
  };
  void read(std::size_t t, std::size_t k, HorizontalField& out, Scratch* scratch = nullptr) const;

 private:
  std::string path_, variable_, history_;
  cf::File file_;
  // Its fields read past netCDF's lock, where the file allows; closed
  // before file_.
  std::unique_ptr<cf::FieldChunks> chunks_;
  int varid_ = -1;
  bool float_values_ = false;  // stored as float: read as such, widened outside the lock
  LonLatGrid grid_;
  std::vector<double> file_lon_, file_lat_;
  std::optional<VerticalAxis> vertical_;
  std::optional<TimeAxis> time_;
  // Position of each role among the variable's dimensions (-1: absent).
  int lon_dim_ = -1, lat_dim_ = -1, level_dim_ = -1, time_dim_ = -1;
  int ndims_ = 0;
  std::size_t file_nx_ = 0;  // columns in the file (a repeated closing column included)
  bool lat_descending_ = false, lon_descending_ = false;
  double scale_ = 1.0, offset_ = 0.0;
  // _Unsigned: 2^bits of the stored integers, added to negative ones; 0 otherwise.
  double unsigned_span_ = 0.0;
  // valid_range, valid_min, valid_max (stored units, after _Unsigned):
  // values outside are missing.
  double valid_min_ = -std::numeric_limits<double>::infinity(), valid_max_ = std::numeric_limits<double>::infinity();
  bool valid_unpacked_ = false;      // given in the unpacked type: compared after scale and offset
  std::vector<double> missing_raw_;  // raw values that mean "missing"
};

}  // namespace tonguescan::extraction
