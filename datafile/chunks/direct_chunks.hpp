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
