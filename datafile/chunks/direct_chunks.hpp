#pragma once
// Chunks of a netCDF-4 variable handed over as the bytes its filters store,
// compressed beforehand by whichever thread made the values.
//
// netCDF runs a variable's filters (shuffle, then deflate) inside its own
// calls, and its calls are serialised by one process-wide lock
// (cf::netcdf_mutex()): a writer that hands netCDF a step of a megabyte
// holds every reader of the process back for the milliseconds of its
// deflation. Here the deflation is the caller's, on its own thread and
// outside the lock; the lock is held only to give HDF5 (the library netCDF-4
// files are written with) the finished bytes of a whole chunk.
//
// The file stays netCDF's: it is created, defined, synced and closed
// through cf::File, and only the chunks of the chosen variables are written
// here, through a second handle that HDF5 shares with netCDF's own (one
// file, one cache). Only int16 variables stored in chunks whose filters are
// exactly shuffle then deflate are taken (what open() checks); for any other
// the caller writes through netCDF, which is also the reference that the
// tests compare these chunks with.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tonguescan::cf {

// Part of a chunk's values (consecutive in the chunk's order, x fastest),
// compressed on its own. Shuffle splits 2-byte values into two byte planes,
// so a part is two raw deflate streams, one per plane, each ending on a
// byte boundary without a final block: parts made on different threads
// join into the chunk's stream (join_parts).
struct ChunkPart {
  std::size_t values = 0;
  std::vector<unsigned char> plane[2];  // low bytes, high bytes (little-endian values)
  unsigned long adler[2] = {1, 1};      // Adler-32 of each plane's bytes
};

// Compresses values at a deflate level (1 to 9). Fills `part` (its buffers
// are reused); throws std::bad_alloc only.
void compress_part(std::span<const std::int16_t> values, int level, ChunkPart& part);

// The bytes that shuffle then deflate store for the values of `parts`
// joined in order: a zlib stream of the shuffled chunk.
void join_parts(std::span<const ChunkPart* const> parts, std::vector<unsigned char>& stream);

// Chunks of some variables of a netCDF-4 file that this process has open
// for writing through cf::File.
class DirectChunks {
 public:
  DirectChunks() = default;
  ~DirectChunks() { close(); }
  DirectChunks(const DirectChunks&) = delete;
  DirectChunks& operator=(const DirectChunks&) = delete;

  // Takes the variables `names` of the file at `path` when each of them
  // holds int16 little-endian values, is stored in chunks of the lengths
  // `chunk` (slowest first) and has exactly the filters shuffle then
  // deflate; each is grown to `extent` (slowest first) where it is
  // shorter. False (and nothing open) otherwise, or when HDF5 refuses the
  // file: the caller then writes through netCDF.
  bool open(const std::string& path, std::span<const std::string> names, std::span<const std::size_t> chunk,
            std::span<const std::size_t> extent);
  bool is_open() const { return file_ >= 0; }

  // One whole chunk of variable number `var` (in the order of `names`) at
  // `offset` (its first element, slowest first), as join_parts made it.
  // The dependency's status: 0, or a netCDF status for error_text().
  int write(std::size_t var, std::span<const std::size_t> offset, std::span<const unsigned char> stream) const;

  // Before the file's close through netCDF: HDF5 closes a file only when
  // its last handle goes.
  void close() noexcept;

 private:
  std::int64_t file_ = -1;  // HDF5 ids (hid_t)
  std::vector<std::int64_t> datasets_;
  std::vector<std::string> names_;
};

}  // namespace tonguescan::cf

namespace tonguescan::cf {

// Fields of a netCDF-4 variable read past netCDF's lock: where every chunk
// holds exactly one field, netCDF's lock is held only to look the chunk up
// in the file's index (microseconds); the read itself (pread on a file
// descriptor of its own), the inflation and the shuffle's inverse run on
// the calling thread, beside the other readers. The values are those that
// netCDF returns for the same block: the stored ones, little-endian, in the
// same order, converted exactly to float (float variables) or double.
class FieldChunks {
 public:
  FieldChunks() = default;
  ~FieldChunks() { close(); }
  FieldChunks(const FieldChunks&) = delete;
  FieldChunks& operator=(const FieldChunks&) = delete;

  // The variable `name` of the file at `path`, which this process has open
  // through netCDF; `lengths` are the variable's dimension lengths, slowest
  // first. Taken when its chunks are 1 long along every dimension but the
  // last two and whole along those, its filters are at most shuffle then
  // deflate, and its values are little-endian IEEE floats (as_float) or
  // IEEE doubles or integers of up to 32 bits (not as_float). False (and
  // nothing open) otherwise: the caller reads through netCDF.
  bool open(const std::string& path, std::string_view name, std::span<const std::size_t> lengths, bool as_float);
  bool is_open() const { return dataset_ >= 0; }

  // The field whose first element is at `start` (slowest first), into
  // `out` (the product of the last two lengths). False when the file holds
  // no chunk there (never written: netCDF gives the fill value) or the
  // chunk cannot be decoded: the caller then reads through netCDF, which
  // reports what is wrong.
  bool read(std::span<const std::size_t> start, std::span<float> out) const;
  bool read(std::span<const std::size_t> start, std::span<double> out) const;

  void close() noexcept;

 private:
  struct Located {
    std::uint64_t at = 0, size = 0;  // in the file
    bool inflate = false, unshuffle = false;
  };
  bool locate(std::span<const std::size_t> start, Located& chunk) const;
  bool pread_all(unsigned char* into, std::size_t size, std::uint64_t at) const;
  bool decode(const Located& chunk, std::vector<unsigned char>& raw) const;
  template <class T>
  bool read_values(std::span<const std::size_t> start, std::span<T> out) const;
  std::int64_t file_ = -1, dataset_ = -1;  // HDF5 ids
  int fd_ = -1;
  std::string name_;
  std::size_t values_ = 0, value_size_ = 0;
  int kind_ = 0;  // 'f': IEEE float of value_size_ bytes, 'i'/'u': signed/unsigned integer
  bool shuffle_ = false, deflate_ = false;
  unsigned shuffle_at_ = 0, deflate_at_ = 0;  // their places in the pipeline (for a chunk's filter mask)
  std::uint64_t base_ = 0;                    // the HDF5 file's base address (its user block)
};

}  // namespace tonguescan::cf
