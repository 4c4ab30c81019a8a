#pragma once
// The climatology as one CF-1.8 netCDF-4 file:
//   dimensions time (unlimited), level, lat, lon
//   double time(time)   units and calendar of the input (absent without a time coordinate;
//                       calendar months and years become days since the same reference)
//   double level(level) units of the input (0 without a vertical coordinate)
//   double lat(lat), lon(lon)   the program's grid, or the field's own
//   short streamer_nh(time, level, lat, lon), streamer_sh(...)
//     0 outside streamers, else the number of the streamer in that run;
//     _FillValue -1 where a run could not be made; attribute threshold:
//     the contour value of that hemisphere.
//   byte status_nh(time, level), status_sh(...)   how each run went
//     (RunStatus), so that a step without a closed contour and one that
//     failed are told apart from a step without a streamer.
//   global threshold (the northern value) and threshold_sh.
// Variables are deflated (level 1, shuffle) and chunked by time step. The
// streamer grids' chunks are compressed by the threads that make the grids
// (write() takes them as cf::ChunkPart) and handed to HDF5 whole, so that
// neither the writer's thread nor netCDF's lock carries the deflation; the
// file reads back exactly as one that netCDF's own filters wrote
// (ChunkWriting::through_netcdf, kept as the reference).
// The file is written as OUT.part and renamed to OUT by commit(); an
// object destroyed before commit() removes the partial file.
// Every netCDF call holds cf::netcdf_mutex().

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "climatology/cf_schema.hpp"
#include "datafile/cf_file.hpp"
#include "datafile/chunks/direct_chunks.hpp"
#include "extraction/field_reader.hpp"
#include "extraction/marching_squares.hpp"

namespace tonguescan::climatology {

struct CfHeader {
  std::string history;        // the command line
  std::string source;         // program and version
  std::string sense;          // "in" or "out"
  float threshold = 0.0f;     // of both hemispheres unless threshold_sh differs
  float threshold_sh = 0.0f;  // of the southern hemisphere
  std::string input_file, input_variable;
  int nx = 0, ny = 0;
  float spacing_deg = 0.0f;  // grid from (-180, -90)
  // The field's own grid instead (nx and ny their sizes): its coordinates
  // as its file stores them.
  std::vector<double> lon, lat;
  std::vector<extraction::Hemisphere> hems;
  bool has_time = false;  // the input has a time coordinate
};

// Who compresses the streamer grids' chunks.
enum class ChunkWriting {
  // The threads that make the grids, outside netCDF's lock
  // (datafile/chunks/direct_chunks.hpp); netCDF where the file's chunks are
  // not of the form that takes them.
  from_parts,
  // netCDF, inside its calls: the reference the other is compared with.
  through_netcdf,
};

class CfOutput {
 public:
  // The streamer grids' deflation level.
  static constexpr int deflate_level = 1;

  // Creates OUT.part with the coordinates of `reader`'s selected times and
  // levels. Throws std::runtime_error naming the file on failure.
  CfOutput(std::string path, const CfHeader& header, const extraction::FieldReader& reader,
           const std::vector<std::size_t>& times, const std::vector<std::size_t>& levels,
           ChunkWriting chunks = ChunkWriting::from_parts);
  // Continues OUT.part of an interrupted climatology (the same header and
  // selection). Throws std::runtime_error when it cannot be opened as such.
  static std::unique_ptr<CfOutput> reopen(std::string path, const CfHeader& header, std::size_t times,
                                          std::size_t levels, ChunkWriting chunks = ChunkWriting::from_parts);

  // Whether write() takes grids as compressed parts (cf::compress_part at
  // deflate_level), made by the caller's threads.
  bool takes_parts() const { return chunks_.is_open(); }
  ~CfOutput();
  CfOutput(const CfOutput&) = delete;
  CfOutput& operator=(const CfOutput&) = delete;

  // Writes the grid of output time index t, level index k and hemisphere
  // `hem` (nx * ny cells, longitude fastest); an empty span writes the fill.
  // `status` is how the run went.
  // Grids of one time step are gathered and written as one chunk when the
  // step's last level comes (so each chunk is compressed once, not read back
  // and compressed again for every level); sync() writes a partial step.
  // With takes_parts(), `part` (when not null) is the grid compressed, and
  // is taken (its buffers swapped with ones to reuse); `grid` is then not
  // read.
  void write(std::size_t t, std::size_t k, extraction::Hemisphere hem, std::span<const std::int16_t> grid,
             RunStatus status, cf::ChunkPart* part = nullptr);
  // Makes what is written so far durable.
  void sync();
  // Closes and renames into place.
  void commit();
  // Leaves OUT.part in place when the object is destroyed before commit().
  void keep_partial() { keep_partial_ = true; }
  // A netCDF call on the file failed (a full disk): what HDF5 left in it
  // cannot be trusted, nor opened again, so it is removed whatever
  // keep_partial() said.
  bool damaged() const { return damaged_; }
  void mark_damaged() { damaged_ = true; }
  // The open file, for additions before commit() (hold cf::netcdf_mutex()).
  int ncid() const { return file_.id(); }
  const std::string& partial_path() const { return temp_; }

 private:
  void check(int status, const std::string& what);
  void define(const CfHeader& header, const extraction::FieldReader& reader, const std::vector<std::size_t>& times,
              const std::vector<std::size_t>& levels);
  std::string path_, temp_;
  cf::File file_;
  int var_nh_ = -1, var_sh_ = -1;
  int status_nh_ = -1, status_sh_ = -1;
  std::size_t nx_ = 0, ny_ = 0;
  std::vector<std::int16_t> fill_;
  // The time step being gathered, per hemisphere (north, south): its grids
  // for levels 0 .. levels_ - 1, and how many of them are in.
  struct Step {
    std::size_t t = 0, in = 0;
    bool open = false;
    std::vector<std::int16_t> cells;   // through netCDF
    std::vector<cf::ChunkPart> parts;  // from parts: per level
    std::vector<bool> level_in;        // from parts: per level
    std::vector<std::int8_t> status;   // per level
  };
  Step steps_[2];
  std::size_t levels_ = 0;
  void put_step(extraction::Hemisphere hem, Step& s);
  void open_chunks(const std::vector<extraction::Hemisphere>& hems, std::size_t times);
  const cf::ChunkPart& fill_part();
  cf::DirectChunks chunks_;
  int chunk_var_[2] = {-1, -1};  // north, south: their number in chunks_
  cf::ChunkPart fill_part_;
  bool fill_part_made_ = false;
  std::vector<unsigned char> stream_;
  bool committed_ = false, keep_partial_ = false, damaged_ = false;
  CfOutput() = default;
};

}  // namespace tonguescan::climatology
