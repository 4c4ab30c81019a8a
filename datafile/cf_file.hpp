#pragma once
// CF files (netCDF-4 or classic) as the rooms above the data-file library
// read and write them: a handle that closes itself, and typed calls of which
// each is exactly one nc::call, so that the failure injector of
// datafile/testing/ reaches every one of them.
//
// One error convention: every call returns the dependency's status (0 =
// success; error_text() describes it) and leaves its outputs alone on
// failure. The subject a failure injector sees is the name the call takes,
// the variable's name for calls on a variable, the path for create, open
// and close. Nothing here throws or ends the process: the option word of the
// classic entry points (datafile/options.hpp) does not apply, each caller
// says in its own words which file could not be read or written.
//
// netCDF keeps global state and is not thread-safe: every call is made
// holding netcdf_mutex(), which each call takes itself. The lock is
// recursive, so that a caller holds it across a sequence of calls (a
// definition block, a read-modify-write) as well.
//
// Numbering is netCDF's own (dimension and variable ids from 0, starts from
// 0, lists slowest-varying first), as the CF files' readers see them.

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tonguescan::cf {

std::recursive_mutex& netcdf_mutex();

// A netCDF-4 file whose close failed (a full disk) stays half open in the
// HDF5 library beneath, which frees it a second time, and crashes, in its
// exit handler. Such a close is noted here; a process that saw one ends
// without running the exit handlers (std::_Exit after flushing its streams).
void note_failed_close();
bool a_close_failed();

// The dependency's description of a status.
std::string error_text(int status);

// netCDF's type codes, by the C++ type that holds the values.
enum class Type : int {
  int8 = 1,
  text = 2,
  int16 = 3,
  int32 = 4,
  float32 = 5,
  float64 = 6,
  uint8 = 7,
  uint16 = 8,
  uint32 = 9,
  int64 = 10,
  uint64 = 11,
  string = 12,
};

// The most dimensions a variable may have.
inline constexpr int max_var_dims = 1024;

// The dependency's default fill value of a numeric type (what a value never
// written reads as); NaN for the 64-bit integers, which a double cannot hold
// exactly, and for the text types.
double default_fill(Type type);

// The variable id of the file's own (global) attributes.
inline constexpr int global = -1;
// The length that defines an unlimited dimension.
inline constexpr std::size_t unlimited = 0;
// Statuses that callers test for or return themselves (netCDF's codes).
inline constexpr int in_define_mode = -39;  // redef() on a file in define mode already
inline constexpr int edge_exceeded = -57;   // a block beyond the length of a dimension

// Whether a file of a classic format holds the bytes its header claims: the
// dependency opens a file cut short without complaint, reads the missing
// part as zeros and sizes allocations from the header's counts. NC_ETRUNC or
// NC_ENOTNC when the claims do not hold, 0 when they do and for any other
// file (one that cannot be opened is the open's to report).
int classic_header_status(const std::string& path);

struct VarInfo {
  std::string name;
  Type type = Type::float32;  // may hold codes other than the named ones
  std::vector<int> dims;      // slowest first
  int natts = 0;
};

struct AttInfo {
  Type type = Type::text;
  std::size_t length = 0;
};

// The calls on an open file, without owning it (a file that another object
// opened and closes).
class Dataset {
 public:
  Dataset() = default;
  explicit Dataset(int id) : id_(id) {}
  int id() const { return id_; }

  int enddef() const;
  int redef() const;
  int sync() const;
  // Whether the file is of the netCDF-4 format (else one of the classic).
  int is_netcdf4(bool& netcdf4) const;
  // The unlimited dimension, -1 when there is none.
  int unlimited_dim(int& dim) const;

  int def_dim(std::string_view name, std::size_t length, int& dim) const;
  int find_dim(std::string_view name, int& dim) const;
  int dim_length(int dim, std::size_t& length) const;
  int dim_info(int dim, std::string& name, std::size_t& length) const;

  int find_var(std::string_view name, int& var) const;
  int var_ndims(int var, int& ndims) const;
  // Refused with NC_EMAXDIMS for a header that lists more than
  // max_var_dims dimensions.
  int var_info(int var, VarInfo& info) const;
  // dims slowest first; an empty list defines a scalar.
  int def_var(std::string_view name, Type type, std::span<const int> dims, int& var) const;
  // A float64 coordinate variable on `dim` with its standard_name, units
  // and axis (in that order), as every CF file here writes lat and lon;
  // the first failing call's status.
  int def_coordinate(std::string_view name, int dim, std::string_view standard_name, std::string_view units,
                     std::string_view axis, int& var) const;
  // netCDF-4 storage: chunk lengths (slowest first), deflation, the fill value.
  int def_chunking(int var, std::span<const std::size_t> chunks) const;
  int def_deflate(int var, bool shuffle, int level) const;
  // Whether a variable is stored in chunks, and their lengths (slowest
  // first, one per dimension of the variable).
  int var_chunking(int var, bool& chunked, std::vector<std::size_t>& chunks) const;
  // No chunk cache for a variable: its reads go straight into the caller's
  // buffer, chunk by chunk.
  int drop_chunk_cache(int var) const;
  template <class T>
  int def_fill(int var, T fill) const;

  int att_info(int var, std::string_view name, AttInfo& info) const;
  // Name of the attribute numbered `number` (from 0) of a variable.
  int att_name(int var, int number, std::string& name) const;
  int copy_att(int var, std::string_view name, const Dataset& to, int to_var) const;
  // Stores exactly text.size() characters.
  int put_att_text(int var, std::string_view name, std::string_view text) const;
  // Numeric attributes of the type of T (int8_t, int32_t, float, double).
  template <class T>
  int put_att(int var, std::string_view name, std::span<const T> values) const;
  template <class T>
  int put_att(int var, std::string_view name, T value) const {
    return put_att<T>(var, name, std::span<const T>(&value, 1));
  }
  // A text attribute, exactly as long as stored.
  int get_att_text(int var, std::string_view name, std::string& text) const;
  // Numeric attributes converted to T (float, double): `values` must hold
  // the attribute's length (refused with NC_EINVAL otherwise).
  template <class T>
  int get_att(int var, std::string_view name, std::span<T> values) const;
  // A string attribute (netCDF-4 strings), every value.
  int get_att_strings(int var, std::string_view name, std::vector<std::string>& values) const;

  // Whole variables: `data` holds every value of the variable, x fastest.
  // T is one of int8_t, int16_t, int32_t, float, double.
  template <class T>
  int put_var(int var, std::span<const T> data) const;
  template <class T>
  int get_var(int var, std::span<T> data) const;
  int put_var_text(int var, std::span<const char> data) const;
  int put_vara_text(int var, std::span<const std::size_t> start, std::span<const std::size_t> count,
                    std::span<const char> data) const;
  // Blocks given start and count lists (slowest first); data must hold the
  // product of the counts (refused with NC_EINVAL otherwise).
  template <class T>
  int put_vara(int var, std::span<const std::size_t> start, std::span<const std::size_t> count,
               std::span<const T> data) const;
  template <class T>
  int get_vara(int var, std::span<const std::size_t> start, std::span<const std::size_t> count,
               std::span<T> data) const;
  // netCDF-4 strings, one per value.
  int put_vara_strings(int var, std::span<const std::size_t> start, std::span<const std::size_t> count,
                       std::span<const std::string> data) const;

 protected:
  int id_ = -1;
};

// An open file, closed when the object goes. close() reports; a failed close
// leaves no handle behind that a later close (or the destructor) would touch
// again, and is noted for the process's end (note_failed_close()).
class File : public Dataset {
 public:
  File() = default;
  ~File();
  File(File&& other) noexcept;
  File& operator=(File&& other) noexcept;
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  // Creates (overwriting) a netCDF-4 file, left in define mode. On failure
  // `file` stays closed.
  static int create(const std::string& path, File& file);
  // Opens an existing file in data mode.
  static int open(const std::string& path, bool writable, File& file);

  bool is_open() const { return id_ >= 0; }
  // The path it was created or opened with (also what a failure injector
  // sees as the subject of its close).
  const std::string& path() const { return path_; }
  int close();

 private:
  File(int id, std::string path) : Dataset(id), path_(std::move(path)) {}
  void close_quietly() noexcept;
  std::string path_;
};

}  // namespace tonguescan::cf
