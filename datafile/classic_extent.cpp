#include "datafile/detail/classic_extent.hpp"

#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <limits>
#include <memory>
#include <vector>

#include <netcdf.h>

namespace tonguescan::detail {

namespace {

using u64 = std::uint64_t;
constexpr u64 saturated = std::numeric_limits<u64>::max() / 4;

u64 add(u64 a, u64 b) { return a > saturated - b ? saturated : a + b; }
u64 mul(u64 a, u64 b) { return b != 0 && a > saturated / b ? saturated : a * b; }
u64 round4(u64 a) { return add(a, 3) & ~u64{3}; }

// Bytes of one value of a classic type code; 0 for a code no classic
// format has.
u64 type_bytes(u64 type) {
  switch (type) {
    case 1:
    case 2:
    case 7: return 1;  // byte, char, ubyte
    case 3:
    case 8: return 2;  // short, ushort
    case 4:
    case 5:
    case 9: return 4;  // int, float, uint
    case 6:
    case 10:
    case 11: return 8;  // double, int64, uint64
    default: return 0;
  }
}

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

// A big-endian reader over the header that never reads past the file and
// refuses any count that the bytes left could not hold.
class HeaderReader {
 public:
  HeaderReader(std::FILE* f, u64 size) : f_(f), left_(size) {}
  bool bytes(std::size_t n, u64& value) {
    if (left_ < n) return ran_out();
    value = 0;
    for (std::size_t k = 0; k < n; ++k) {
      const int c = std::fgetc(f_);
      if (c == EOF) return false;
      value = (value << 8) | static_cast<u64>(c);
    }
    left_ -= n;
    return true;
  }
  bool skip(u64 n) {
    if (left_ < n) return ran_out();
    if (std::fseek(f_, static_cast<long>(n), SEEK_CUR) != 0) return false;
    left_ -= n;
    return true;
  }
  // A count of items each at least min_bytes long that must still fit.
  bool count(std::size_t width, u64 min_bytes, u64& n) {
    if (!bytes(width, n)) return false;
    return mul(n, min_bytes) <= left_ || ran_out();
  }
  // The dependency copies a name it read into its caller's buffer of
  // NC_MAX_NAME + 1 bytes without checking the length; no writer makes a
  // longer one.
  bool name(std::size_t width) {
    u64 len = 0;
    if (!count(width, 1, len)) return false;
    if (len > NC_MAX_NAME) return false;
    return skip(round4(len));
  }
  // The header claimed more bytes than the file has left: cut short.
  bool short_file() const { return short_; }

 private:
  bool ran_out() {
    short_ = true;
    return false;
  }
  std::FILE* f_;
  u64 left_;
  bool short_ = false;
};

constexpr u64 tag_dimension = 0x0A, tag_variable = 0x0B, tag_attribute = 0x0C;
constexpr u64 streaming = 0xFFFFFFFFu;

// An empty list passes whatever its tag, as the dependency lets it pass: a
// list refused here that it would follow could hide the claims behind it.
bool list_tag_fits(u64 tag, u64 wanted, u64 n) { return n == 0 || tag == wanted; }

bool skip_attributes(HeaderReader& r, std::size_t width) {
  u64 tag = 0, n = 0;
  if (!r.bytes(4, tag) || !r.count(width, 12, n)) return false;
  if (!list_tag_fits(tag, tag_attribute, n)) return false;
  for (u64 k = 0; k < n; ++k) {
    u64 type = 0, values = 0;
    if (!r.name(width) || !r.bytes(4, type) || !r.bytes(width, values)) return false;
    const u64 each = type_bytes(type);
    if (each == 0 || !r.skip(round4(mul(values, each)))) return false;
  }
  return true;
}

enum class Walk { fits, beyond_end, malformed, not_classic };

// Follows a classic header to the end of its variable list. beyond_end when
// the header or the data it places runs past the file's end; malformed when
// the header cannot be followed. The dependency reads such a header as far
// as it can and sizes its allocations from the counts it meets on the way,
// so a header not followed here to its end is refused, not handed on.
Walk walk_header(HeaderReader& r, u64 file_bytes) {
  const Walk malformed = Walk::malformed;
  u64 magic = 0;
  if (!r.bytes(4, magic) || (magic >> 8) != 0x434446) return Walk::not_classic;  // "CDF"
  const u64 version = magic & 0xFF;
  if (version != 1 && version != 2 && version != 5) return Walk::not_classic;
  const std::size_t width = version == 5 ? 8 : 4;         // counts and lengths
  const std::size_t offset_width = version == 1 ? 4 : 8;  // "begin" of a variable

  u64 records = 0;
  if (!r.bytes(width, records)) return malformed;
  const bool records_known = !(width == 4 && records == streaming);

  // Dimensions: their lengths, 0 marking the record dimension.
  u64 tag = 0, n = 0;
  if (!r.bytes(4, tag) || !r.count(width, 8, n)) return malformed;
  std::vector<u64> dims;
  if (tag == tag_dimension) {
    for (u64 k = 0; k < n; ++k) {
      u64 len = 0;
      if (!r.name(width) || !r.bytes(width, len)) return malformed;
      dims.push_back(len);
    }
  } else if (n != 0) {  // a list of another kind; empty ones pass whatever their tag
    return malformed;
  }
  if (!skip_attributes(r, width)) return malformed;

  struct Var {
    bool record;
    u64 bytes;  // of the whole variable, or of one record of it
    u64 begin;
  };
  std::vector<Var> vars;
  if (!r.bytes(4, tag) || !r.count(width, 16, n)) return malformed;
  if (tag == tag_variable) {
    for (u64 k = 0; k < n; ++k) {
      u64 ndims = 0;
      if (!r.name(width) || !r.count(width, width, ndims)) return malformed;
      Var v{false, 1, 0};
      for (u64 d = 0; d < ndims; ++d) {
        u64 id = 0;
        if (!r.bytes(width, id) || id >= dims.size()) return malformed;
        if (dims[id] == 0) {
          if (d != 0) return malformed;  // the record dimension comes first or not at all
          v.record = true;
        } else {
          v.bytes = mul(v.bytes, dims[id]);
        }
      }
      u64 type = 0, vsize = 0;
      if (!skip_attributes(r, width) || !r.bytes(4, type) || !r.bytes(width, vsize) ||
          !r.bytes(offset_width, v.begin)) {
        return malformed;
      }
      const u64 each = type_bytes(type);
      if (each == 0) return malformed;
      v.bytes = mul(v.bytes, each);
      vars.push_back(v);
    }
  } else if (n != 0) {  // a list of another kind; empty ones pass whatever their tag
    return malformed;
  }

  // One record holds every record variable, each padded to 4 bytes, except
  // when there is only one: then records are packed.
  u64 record_bytes = 0;
  int record_vars = 0;
  for (const Var& v : vars) {
    if (!v.record) continue;
    record_bytes = add(record_bytes, round4(v.bytes));
    ++record_vars;
  }
  if (record_vars == 1) {
    for (const Var& v : vars) {
      if (v.record) record_bytes = v.bytes;
    }
  }
  // The least each variable needs: its last value must lie in the file.
  for (const Var& v : vars) {
    if (v.bytes == 0) continue;
    u64 end = 0;
    if (!v.record) {
      end = add(v.begin, v.bytes);
    } else {
      if (!records_known || records == 0) continue;
      end = add(add(v.begin, mul(records - 1, record_bytes)), v.bytes);
    }
    if (end > file_bytes) return Walk::beyond_end;
  }
  return Walk::fits;
}

}  // namespace

int classic_header_status(const std::string& path) {
  std::unique_ptr<std::FILE, FileCloser> f(std::fopen(path.c_str(), "rb"));
  if (!f) return NC_NOERR;
  struct stat st {};
  if (fstat(fileno(f.get()), &st) != 0 || !S_ISREG(st.st_mode)) return NC_NOERR;
  const u64 file_bytes = static_cast<u64>(st.st_size);
  HeaderReader r(f.get(), file_bytes);
  const Walk w = walk_header(r, file_bytes);
  if (w == Walk::not_classic) return NC_NOERR;
  if (r.short_file() || w == Walk::beyond_end) return NC_ETRUNC;
  if (w == Walk::malformed) return NC_ENOTNC;
  return NC_NOERR;
}

}  // namespace tonguescan::detail
