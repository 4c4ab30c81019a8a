#pragma once
// A streamer climatology file as `tonguescan climatology` writes it, read a
// chunk of time steps at a time: its coordinates, its hemispheres' streamer
// grids (time, level, lat, lon) and run status (time, level). Every netCDF
// call holds cf::netcdf_mutex().

#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "datafile/cf_file.hpp"
#include "driver/errors.hpp"
#include "extraction/calendar.hpp"
#include "extraction/marching_squares.hpp"

namespace tonguescan::events {

// Bad input (not a climatology file, one without run status, an unknown
// grouping): one line naming the file, the command exits with status 1.
using InputError = tonguescan::BadInputError;

struct TimeAxis {
  std::vector<double> values;
  std::string units, calendar;
  std::optional<extraction::TimeUnits> parsed;  // units that decode to dates
};

class PartialFile;

class ClimatologyFile {
 public:
  // Opens and checks the file. Throws InputError.
  explicit ClimatologyFile(const std::string& path);
  ~ClimatologyFile();
  ClimatologyFile(const ClimatologyFile&) = delete;
  ClimatologyFile& operator=(const ClimatologyFile&) = delete;

  const std::string& path() const { return path_; }
  std::size_t times() const { return nt_; }
  std::size_t levels() const { return level_values_.size(); }
  std::size_t nx() const { return lon_.size(); }
  std::size_t ny() const { return lat_.size(); }
  std::size_t cells() const { return nx() * ny(); }
  const std::vector<double>& lat() const { return lat_; }
  const std::vector<double>& lon() const { return lon_; }
  const std::vector<double>& level_values() const { return level_values_; }
  // Absent when the input of the climatology had no time coordinate.
  const std::optional<TimeAxis>& time() const { return time_; }
  // The file's hemispheres, north first.
  const std::vector<extraction::Hemisphere>& hems() const { return hems_; }
  // Global attributes worth carrying on (text ones, and the threshold).
  std::optional<float> threshold() const { return threshold_; }
  std::optional<float> threshold_sh() const { return threshold_sh_; }
  std::string text_attribute(const char* name) const;
  // The climatology's sense, input_file and input_variable (name, value),
  // which the files made from it carry on.
  std::vector<std::pair<const char*, std::string>> carried_attributes() const;

  // Run status of every time step and level of a hemisphere, time outermost.
  std::vector<std::int8_t> status(extraction::Hemisphere hem) const;
  // Streamer numbers of steps first .. first + count - 1, all levels, into
  // `out` (count x levels x ny x nx). Throws std::runtime_error on a read
  // failure.
  void read(extraction::Hemisphere hem, std::size_t first, std::size_t count, std::vector<std::int16_t>& out) const;
  // Bytes of the streamer grids as stored uncompressed (for progress and
  // the benchmark's rates).
  std::size_t grid_bytes() const { return nt_ * levels() * cells() * sizeof(std::int16_t) * hems_.size(); }

  // The most frequent difference between consecutive times (the smallest of
  // equally frequent ones); nullopt with fewer than two steps. Without a time
  // coordinate steps count as 1 apart.
  std::optional<double> usual_step() const;

  // Copies the dimensions time, level, lat, lon and their coordinate
  // variables into `out` (in define mode); returns the dimension ids
  // {time, level, lat, lon}. The time dimension has `time_length` (0:
  // unlimited). time_id receives the time variable's id (-1 when the file
  // has none).
  // A failure throws std::runtime_error naming `out`.
  std::vector<int> define_coordinates(const PartialFile& out, std::size_t time_length, int& time_id) const;
  // Writes the values of level, lat, lon (and time when copied) into `out`.
  void put_coordinates(const PartialFile& out, bool copy_time) const;

 private:
  std::string path_;
  cf::File file_;
  std::size_t nt_ = 0;
  std::vector<double> lat_, lon_, level_values_;
  std::optional<TimeAxis> time_;
  std::vector<extraction::Hemisphere> hems_;
  int grid_var_[2] = {-1, -1}, status_var_[2] = {-1, -1};
  int level_var_ = -1, time_var_ = -1;
  std::optional<float> threshold_, threshold_sh_;
};

// Writes a netCDF file as PATH.part, renamed to PATH by commit(); removed
// when destroyed before that, so a failure leaves nothing behind.
class PartialFile {
 public:
  explicit PartialFile(std::string path);
  ~PartialFile();
  PartialFile(const PartialFile&) = delete;
  PartialFile& operator=(const PartialFile&) = delete;
  const cf::Dataset& nc() const { return file_; }
  // Throws std::runtime_error naming the file when status is an error.
  void check(int status, const std::string& what) const;
  void commit();

 private:
  std::string path_, temp_;
  cf::File file_;
  bool committed_ = false;
};

// The global attributes of a file made from a climatology (in define mode,
// cf::netcdf_mutex() held): Conventions, history, source, the climatology's
// path, its carried_attributes() (read before, without the lock) and its
// thresholds.
void put_derived_globals(const PartialFile& out, const ClimatologyFile& clim,
                         const std::vector<std::pair<const char*, std::string>>& carried,
                         const std::string& climatology_path, const std::string& history, const std::string& source);

}  // namespace tonguescan::events
