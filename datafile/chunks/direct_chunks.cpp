#include "datafile/chunks/direct_chunks.hpp"

#include <hdf5.h>
#include <netcdf.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <climits>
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
  const hid_t access = H5Pcreate(H5P_FILE_ACCESS);
  if (access < 0) return false;
  // HDF5 shares a file that is open already only with a handle of the same
  // close degree: netCDF's is the weak one.
  H5Pset_fclose_degree(access, H5F_CLOSE_WEAK);
  file_ = H5Fopen(path.c_str(), H5F_ACC_RDWR, access);
  H5Pclose(access);
  if (file_ < 0) {
    file_ = -1;
    return false;
  }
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
