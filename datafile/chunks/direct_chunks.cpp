#include "datafile/chunks/direct_chunks.hpp"

#include <fcntl.h>
#include <hdf5.h>
#include <netcdf.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <climits>
#include <cstring>
#include <limits>
#include <mutex>
#include <new>
#include <type_traits>

#include "datafile/cf_file.hpp"
#include "datafile/detail/nc_call.hpp"

namespace tonguescan::cf {
namespace {

static_assert(std::is_same_v<hid_t, std::int64_t>, "HDF5 ids are kept as 64-bit integers");

// One raw deflate compressor per thread, reset for each plane: its window
// and tables (about 270 kB) are made once, not per part.
class Deflater {
 public:
  Deflater() = default;
  Deflater(const Deflater&) = delete;
  Deflater& operator=(const Deflater&) = delete;
  ~Deflater() {
    if (level_ != 0) deflateEnd(&z_);
  }

  // Appends the raw deflate blocks of `in` to `out`, ending with a sync
  // flush: byte-aligned, no final block.
  void compress(const unsigned char* in, std::size_t n, int level, std::vector<unsigned char>& out) {
    if (level_ != level) {
      if (level_ != 0) deflateEnd(&z_);
      z_ = z_stream{};
      level_ = 0;
      // Raw deflate (negative window bits): the zlib header and trailer are
      // join_parts' to write, once for the whole chunk.
      if (deflateInit2(&z_, level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) throw std::bad_alloc();
      level_ = level;
    } else {
      deflateReset(&z_);
    }
    out.clear();
    // Room for the whole stream at once, plus the sync flush's empty stored
    // block (5 bytes); the loop below grows it should zlib need more.
    out.resize(deflateBound(&z_, static_cast<uLong>(std::min<std::size_t>(n, ULONG_MAX))) + 16);
    std::size_t done_in = 0, done_out = 0;
    for (;;) {
      const std::size_t in_step = std::min<std::size_t>(n - done_in, UINT_MAX);
      z_.next_in = const_cast<Bytef*>(in + done_in);
      z_.avail_in = static_cast<uInt>(in_step);
      if (out.size() - done_out < 64) out.resize(out.size() * 2 + 64);
      const std::size_t room = std::min<std::size_t>(out.size() - done_out, UINT_MAX);
      z_.next_out = out.data() + done_out;
      z_.avail_out = static_cast<uInt>(room);
      const bool last = done_in + in_step == n;
      const int status = deflate(&z_, last ? Z_SYNC_FLUSH : Z_NO_FLUSH);
      if (status != Z_OK && status != Z_BUF_ERROR) throw std::bad_alloc();  // only a broken stream state
      done_in += in_step - z_.avail_in;
      done_out += room - z_.avail_out;
      // A sync flush is complete when it left output room unused.
      if (last && z_.avail_in == 0 && z_.avail_out != 0) break;
    }
    out.resize(done_out);
  }

 private:
  z_stream z_{};
  int level_ = 0;
};

// Each call: the lock, then exactly one nc::call (injector first).
template <class F>
int run(nc::Op op, std::string_view subject, F&& dependency_call) {
  std::lock_guard lock(netcdf_mutex());
  return nc::call_quiet(op, subject, std::forward<F>(dependency_call));
}

// A second HDF5 handle on a file that netCDF has open in this process
// (hold the lock); -1 when HDF5 refuses it. HDF5 shares a file that is open
// already only with a handle of the same close degree: netCDF's is the
// weak one.
hid_t open_shared(const std::string& path, unsigned flags) {
  const hid_t access = H5Pcreate(H5P_FILE_ACCESS);
  if (access < 0) return -1;
  H5Pset_fclose_degree(access, H5F_CLOSE_WEAK);
  const hid_t file = H5Fopen(path.c_str(), flags, access);
  H5Pclose(access);
  return file < 0 ? -1 : file;
}

bool int16_le(hid_t dataset) {
  const hid_t type = H5Dget_type(dataset);
  if (type < 0) return false;
  const bool ok = H5Tget_class(type) == H5T_INTEGER && H5Tget_size(type) == 2 && H5Tget_order(type) == H5T_ORDER_LE &&
                  H5Tget_sign(type) == H5T_SGN_2;
  H5Tclose(type);
  return ok;
}

bool shuffled_and_deflated_in(hid_t dataset, std::span<const std::size_t> chunk) {
  const hid_t plist = H5Dget_create_plist(dataset);
  if (plist < 0) return false;
  bool ok = H5Pget_layout(plist) == H5D_CHUNKED;
  hsize_t lengths[H5S_MAX_RANK] = {};
  ok = ok && H5Pget_chunk(plist, H5S_MAX_RANK, lengths) == static_cast<int>(chunk.size());
  for (std::size_t d = 0; ok && d < chunk.size(); ++d) ok = lengths[d] == chunk[d];
  ok = ok && H5Pget_nfilters(plist) == 2;
  for (unsigned f = 0; ok && f < 2; ++f) {
    unsigned flags = 0, config = 0;
    std::size_t nvalues = 8;
    unsigned values[8] = {};
    const H5Z_filter_t id = H5Pget_filter2(plist, f, &flags, &nvalues, values, 0, nullptr, &config);
    // The order in which they run on writing: shuffle first.
    ok = id == (f == 0 ? H5Z_FILTER_SHUFFLE : H5Z_FILTER_DEFLATE);
  }
  H5Pclose(plist);
  return ok;
}

// Grows a dataset to `extent` where it is shorter (an unlimited dimension
// that netCDF extends only as it writes).
bool grown_to(hid_t dataset, std::span<const std::size_t> extent) {
  const hid_t space = H5Dget_space(dataset);
  if (space < 0) return false;
  hsize_t now[H5S_MAX_RANK] = {}, most[H5S_MAX_RANK] = {};
  const int rank = H5Sget_simple_extent_dims(space, now, most);
  H5Sclose(space);
  if (rank != static_cast<int>(extent.size())) return false;
  bool grow = false;
  for (int d = 0; d < rank; ++d) {
    if (now[d] >= extent[static_cast<std::size_t>(d)]) continue;
    if (most[d] != H5S_UNLIMITED && most[d] < extent[static_cast<std::size_t>(d)]) return false;
    now[d] = extent[static_cast<std::size_t>(d)];
    grow = true;
  }
  return !grow || H5Dset_extent(dataset, now) >= 0;
}

}  // namespace

void compress_part(std::span<const std::int16_t> values, int level, ChunkPart& part) {
  thread_local Deflater deflater;
  thread_local std::vector<unsigned char> planes;
  const std::size_t n = values.size();
  planes.resize(2 * n);
  // The file's values are little-endian whatever this machine is (open()
  // takes no other), so the planes are the low and the high bytes.
  for (std::size_t i = 0; i < n; ++i) {
    const auto u = static_cast<std::uint16_t>(values[i]);
    planes[i] = static_cast<unsigned char>(u & 0xffu);
    planes[n + i] = static_cast<unsigned char>(u >> 8);
  }
  part.values = n;
  for (int p = 0; p < 2; ++p) {
    const unsigned char* plane = planes.data() + static_cast<std::size_t>(p) * n;
    deflater.compress(plane, n, level, part.plane[p]);
    part.adler[p] = adler32_z(1L, plane, n);
  }
}

// Why the joined stream is the one that HDF5's filters invert to the
// chunk's values:
//  1. Shuffle stores a chunk of 2-byte values as byte 0 of every value in
//     order, then byte 1 of every value. For values that are parts P1 .. Pm
//     laid end to end, that is P1's low plane .. Pm's low plane, then P1's
//     high plane .. Pm's high plane: the order of the loop below.
//  2. Each plane's raw deflate stream decodes to exactly its plane: it was
//     made by a compressor reset for it, whose back-references reach only
//     into that plane, and its sync flush ends it on a byte boundary with
//     no final block. Blocks are self-delimiting, so such streams laid end
//     to end are one deflate stream that decodes to their planes end to end.
//  3. The bytes 03 00 are an empty final block (final bit 1, fixed codes,
//     at once the end-of-block code), which ends that stream.
//  4. Around it the zlib wrapper: the header 78 01 (deflate, a 32 kB window,
//     no dictionary; 0x7801 is a multiple of 31, as the header's check bits
//     require) and the Adler-32 of all the decoded bytes, high byte first,
//     made from the planes' own with adler32_combine in the stream's order.
//  5. HDF5's deflate filter inflates a zlib stream to its end, whatever the
//     blocks inside; its shuffle filter then undoes step 1.
// tests/datafile/test_direct_chunks.cpp inflates joined parts of several
// sizes (none, one value, odd lengths) and compares them with the shuffled
// values, and reads files written both ways back through netCDF.
void join_parts(std::span<const ChunkPart* const> parts, std::vector<unsigned char>& stream) {
  std::size_t size = 2 + 2 + 4;
  for (const ChunkPart* part : parts) size += part->plane[0].size() + part->plane[1].size();
  stream.clear();
  stream.reserve(size);
  stream.push_back(0x78);
  stream.push_back(0x01);
  uLong adler = 1L;  // of no byte
  for (int p = 0; p < 2; ++p)
    for (const ChunkPart* part : parts) {
      stream.insert(stream.end(), part->plane[p].begin(), part->plane[p].end());
      adler = adler32_combine(adler, part->adler[p], static_cast<z_off_t>(part->values));
    }
  stream.push_back(0x03);
  stream.push_back(0x00);
  for (int shift = 24; shift >= 0; shift -= 8) stream.push_back(static_cast<unsigned char>((adler >> shift) & 0xffu));
}

bool DirectChunks::open(const std::string& path, std::span<const std::string> names, std::span<const std::size_t> chunk,
                        std::span<const std::size_t> extent) {
  close();
  std::lock_guard lock(netcdf_mutex());
  file_ = open_shared(path, H5F_ACC_RDWR);
  if (file_ < 0) return false;
  for (const std::string& name : names) {
    const hid_t dataset = H5Dopen2(file_, name.c_str(), H5P_DEFAULT);
    if (dataset < 0) {
      close();
      return false;
    }
    datasets_.push_back(dataset);
    names_.push_back(name);
    if (!int16_le(dataset) || !shuffled_and_deflated_in(dataset, chunk) || !grown_to(dataset, extent)) {
      close();
      return false;
    }
  }
  return true;
}

int DirectChunks::write(std::size_t var, std::span<const std::size_t> offset,
                        std::span<const unsigned char> stream) const {
  if (var >= datasets_.size() || offset.size() > H5S_MAX_RANK) return NC_EINVAL;
  return run(nc::Op::write_chunk, names_[var], [&] {
    hsize_t at[H5S_MAX_RANK] = {};
    std::copy(offset.begin(), offset.end(), at);
    errno = 0;
    if (H5Dwrite_chunk(datasets_[var], H5P_DEFAULT, 0, at, stream.size(), stream.data()) >= 0) return NC_NOERR;
    // HDF5 says only that it failed; the system's reason (a full disk) is
    // what the user can act on, and a positive status is netCDF's way of
    // carrying it.
    return errno > 0 ? errno : NC_EHDFERR;
  });
}

void DirectChunks::close() noexcept {
  if (file_ < 0) return;
  std::lock_guard lock(netcdf_mutex());
  for (hid_t d : datasets_) H5Dclose(d);
  datasets_.clear();
  names_.clear();
  H5Fclose(file_);
  file_ = -1;
}

}  // namespace tonguescan::cf

namespace tonguescan::cf {
namespace {

// The thread's buffers for a chunk as stored and as inflated: a field of a
// reanalysis is megabytes, read again and again.
thread_local std::vector<unsigned char> stored_bytes, plain_bytes;

// The unsigned integer of a value's size.
template <std::size_t N>
using bits_of = std::conditional_t<
    N == 1, std::uint8_t,
    std::conditional_t<N == 2, std::uint16_t, std::conditional_t<N == 4, std::uint32_t, std::uint64_t>>>;

template <class T>
T little_endian(const unsigned char* p) {
  bits_of<sizeof(T)> u = 0;
  for (std::size_t b = sizeof(T); b-- > 0;) u = static_cast<bits_of<sizeof(T)>>((u << 8) | p[b]);
  T v;
  std::memcpy(&v, &u, sizeof v);
  return v;
}

}  // namespace

bool FieldChunks::open(const std::string& path, std::string_view name, std::span<const std::size_t> lengths,
                       bool as_float) {
  close();
  if (lengths.size() < 2 || lengths.size() > H5S_MAX_RANK) return false;
  std::lock_guard lock(netcdf_mutex());
  file_ = open_shared(path, H5F_ACC_RDONLY);
  if (file_ < 0) return false;
  name_.assign(name);
  dataset_ = H5Dopen2(file_, name_.c_str(), H5P_DEFAULT);
  bool ok = dataset_ >= 0;
  if (ok) {
    const hid_t type = H5Dget_type(dataset_);
    ok = type >= 0 && H5Tget_order(type) == H5T_ORDER_LE;
    if (ok) {
      value_size_ = H5Tget_size(type);
      const H5T_class_t c = H5Tget_class(type);
      if (c == H5T_FLOAT && H5Tequal(type, value_size_ == 4 ? H5T_IEEE_F32LE : H5T_IEEE_F64LE) > 0)
        kind_ = 'f';
      else if (c == H5T_INTEGER && value_size_ <= 4)
        kind_ = H5Tget_sign(type) == H5T_SGN_2 ? 'i' : 'u';
      // Floats read as float; doubles and integers as double (exact).
      ok = as_float ? kind_ == 'f' && value_size_ == 4 : kind_ != 0 && !(kind_ == 'f' && value_size_ != 8);
    }
    if (type >= 0) H5Tclose(type);
  }
  if (ok) {
    const hid_t plist = H5Dget_create_plist(dataset_);
    ok = plist >= 0 && H5Pget_layout(plist) == H5D_CHUNKED;
    hsize_t chunk[H5S_MAX_RANK] = {};
    ok = ok && H5Pget_chunk(plist, H5S_MAX_RANK, chunk) == static_cast<int>(lengths.size());
    for (std::size_t d = 0; ok && d < lengths.size(); ++d)
      ok = chunk[d] == (d + 2 < lengths.size() ? 1 : lengths[d]) && lengths[d] > 0;
    const int filters = ok ? H5Pget_nfilters(plist) : -1;
    ok = ok && filters >= 0 && filters <= 2;
    for (int f = 0; ok && f < filters; ++f) {
      unsigned flags = 0, config = 0;
      std::size_t nvalues = 8;
      unsigned values[8] = {};
      const H5Z_filter_t id =
          H5Pget_filter2(plist, static_cast<unsigned>(f), &flags, &nvalues, values, 0, nullptr, &config);
      if (id == H5Z_FILTER_SHUFFLE && !shuffle_ && !deflate_) {
        shuffle_ = true;
        shuffle_at_ = static_cast<unsigned>(f);
      } else if (id == H5Z_FILTER_DEFLATE && !deflate_) {
        deflate_ = true;
        deflate_at_ = static_cast<unsigned>(f);
      } else {
        ok = false;  // another filter, or these in another order
      }
    }
    if (plist >= 0) H5Pclose(plist);
  }
  if (ok) {
    const hid_t creation = H5Fget_create_plist(file_);
    hsize_t block = 0;
    ok = creation >= 0 && H5Pget_userblock(creation, &block) >= 0;
    base_ = block;
    if (creation >= 0) H5Pclose(creation);
  }
  // A header's lengths are the file's claim: a field beyond what memory
  // can address is no field to read here.
  const std::size_t nx = lengths[lengths.size() - 1], ny = lengths[lengths.size() - 2];
  ok = ok && nx > 0 && ny > 0 && ny <= std::numeric_limits<std::size_t>::max() / 8 / nx;
  values_ = ok ? nx * ny : 0;
  if (ok) fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (!ok || fd_ < 0) {
    close();
    return false;
  }
  return true;
}

bool FieldChunks::locate(std::span<const std::size_t> start, Located& chunk) const {
  if (!is_open() || start.size() > H5S_MAX_RANK) return false;
  hsize_t at[H5S_MAX_RANK] = {};
  std::copy(start.begin(), start.end(), at);
  haddr_t address = HADDR_UNDEF;
  hsize_t size = 0;
  unsigned mask = 0;
  {
    // The index lookup is HDF5's, under the lock; the bytes are then the
    // file's, which a pread of its own reads beside every other thread.
    std::lock_guard lock(netcdf_mutex());
    if (H5Dget_chunk_info_by_coord(dataset_, at, &mask, &address, &size) < 0) return false;
  }
  // The index's size is the file's claim too: a deflated chunk is at most
  // a little larger than its values (zlib's bound), a plain one exactly
  // their size; anything else is left to netCDF, which says what is wrong.
  const std::size_t bytes = values_ * value_size_;
  const std::size_t most = deflate_ ? bytes + bytes / 1000 + 64 : bytes;
  if (address == HADDR_UNDEF || size == 0 || size > most) return false;
  chunk.at = base_ + address;
  chunk.size = size;
  chunk.inflate = deflate_ && (mask & (1u << deflate_at_)) == 0;
  chunk.unshuffle = shuffle_ && (mask & (1u << shuffle_at_)) == 0 && value_size_ > 1;
  return true;
}

bool FieldChunks::pread_all(unsigned char* into, std::size_t size, std::uint64_t at) const {
  for (std::size_t done = 0; done < size;) {
    const ssize_t n = ::pread(fd_, into + done, size - done, static_cast<off_t>(at + done));
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

bool FieldChunks::decode(const Located& chunk, std::vector<unsigned char>& raw) const {
  const std::size_t bytes = values_ * value_size_;
  stored_bytes.resize(chunk.size);
  if (!pread_all(stored_bytes.data(), chunk.size, chunk.at)) return false;
  std::vector<unsigned char>* plain = &stored_bytes;
  if (chunk.inflate) {
    plain_bytes.resize(bytes);
    uLongf got = static_cast<uLongf>(bytes);
    if (uncompress(plain_bytes.data(), &got, stored_bytes.data(), static_cast<uLong>(chunk.size)) != Z_OK ||
        got != bytes)
      return false;
    plain = &plain_bytes;
  } else if (chunk.size != bytes) {
    return false;
  }
  if (chunk.unshuffle) {
    raw.resize(bytes);
    for (std::size_t b = 0; b < value_size_; ++b)
      for (std::size_t i = 0; i < values_; ++i) raw[i * value_size_ + b] = (*plain)[b * values_ + i];
  } else {
    raw.swap(*plain);
  }
  return true;
}

template <class T>
bool FieldChunks::read_values(std::span<const std::size_t> start, std::span<T> out) const {
  Located chunk;
  if (out.size() != values_ || !locate(start, chunk)) return false;
  // Stored as they are wanted (no filter, the same IEEE type, this
  // machine little-endian): straight into the caller's buffer.
  if (!chunk.inflate && !chunk.unshuffle && kind_ == 'f' && value_size_ == sizeof(T) &&
      std::endian::native == std::endian::little)
    return chunk.size == values_ * sizeof(T) &&
           pread_all(reinterpret_cast<unsigned char*>(out.data()), chunk.size, chunk.at);
  thread_local std::vector<unsigned char> raw;
  if (!decode(chunk, raw)) return false;
  const unsigned char* p = raw.data();
  const std::size_t s = value_size_;
  for (std::size_t i = 0; i < values_; ++i, p += s) {
    if (kind_ == 'f') {
      out[i] = s == 4 ? static_cast<T>(little_endian<float>(p)) : static_cast<T>(little_endian<double>(p));
    } else if (kind_ == 'i') {
      out[i] = s == 1   ? static_cast<T>(little_endian<std::int8_t>(p))
               : s == 2 ? static_cast<T>(little_endian<std::int16_t>(p))
                        : static_cast<T>(little_endian<std::int32_t>(p));
    } else {
      out[i] = s == 1   ? static_cast<T>(little_endian<std::uint8_t>(p))
               : s == 2 ? static_cast<T>(little_endian<std::uint16_t>(p))
                        : static_cast<T>(little_endian<std::uint32_t>(p));
    }
  }
  return true;
}

bool FieldChunks::read(std::span<const std::size_t> start, std::span<float> out) const {
  // open() takes float output only for float values: no rounding here.
  return kind_ == 'f' && value_size_ == 4 && read_values(start, out);
}

bool FieldChunks::read(std::span<const std::size_t> start, std::span<double> out) const {
  return read_values(start, out);
}

void FieldChunks::close() noexcept {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (file_ < 0) return;
  std::lock_guard lock(netcdf_mutex());
  if (dataset_ >= 0) H5Dclose(dataset_);
  dataset_ = -1;
  H5Fclose(file_);
  file_ = -1;
  shuffle_ = deflate_ = false;
  kind_ = 0;
}

}  // namespace tonguescan::cf
