/*
 * Translates between the library's numbering and that of the netCDF C interface. Callers count
 * dimensions, variables and indices from 1 and list axes fastest first; netCDF counts from 0 and
 * lists them slowest first. Each operation converts and checks its arguments inside the function
 * it gives to call, so a refused argument is printed, or ends the process, just as a netCDF
 * failure would. Results are handed over only on success, except that a block read writes straight
 * into the caller's array.
 */
#include "datafile/detail/nc_ops.hpp"

#include <netcdf.h>

#include <cctype>
#include <cstddef>
#include <limits>

#include "datafile/detail/classic_extent.hpp"
#include "datafile/detail/nc_call.hpp"
#include "datafile/process_end.hpp"

namespace tonguescan::nc {

// def_var and inq_var cast between Type and nc_type without a table, so the numbers must agree
// with those of netcdf.h; a mismatch stops the build.
static_assert(static_cast<int>(Type::text) == NC_CHAR);
static_assert(static_cast<int>(Type::int32) == NC_INT);
static_assert(static_cast<int>(Type::float32) == NC_FLOAT);
static_assert(static_cast<int>(OpenMode::read_only) == NC_NOWRITE);
static_assert(static_cast<int>(OpenMode::read_write) == NC_WRITE);

namespace {

// The C string the dependency will see. False when text after a NUL would be
// lost silently.
bool to_c_string(std::string_view text, std::string& out) {
  std::size_t nul = text.find('\0');
  // Blanks and NULs after the first NUL are padding and are dropped: "ab", NUL, blank gives "ab",
  // but "ab", NUL, "c" is refused. The length 2 is needed because the set itself holds a NUL.
  if (nul != std::string_view::npos &&
      text.find_first_not_of(std::string_view(" \0", 2), nul) != std::string_view::npos) {
    return false;
  }
  out.assign(text.substr(0, nul));
  return true;
}

// The dependency skips leading white space of a path, so "  a.nc" would
// create or open "a.nc", a file nobody named; "./  a.nc" names the file
// with its blanks.
bool to_path(std::string_view text, std::string& out) {
  if (!to_c_string(text, out)) return false;
  if (!out.empty() && std::isspace(static_cast<unsigned char>(out.front()))) out.insert(0, "./");
  return true;
}

// Dimension 1 is netCDF's 0. Zero and negative numbers become -1, which netCDF refuses as a
// dimension.
int dimid(DimNum dim) {
  int n = static_cast<int>(dim);
  return n >= 1 ? n - 1 : -1;
}

// Number 0 means the file itself, for global attributes. Negative numbers must not become -1,
// since that is the value of NC_GLOBAL and would turn a bad variable number into access to the
// global attributes.
int varid(VarNum var) {
  int n = static_cast<int>(var);
  if (n == 0) return NC_GLOBAL;
  return n >= 1 ? n - 1 : -2;  // -2 is no variable at all
}

// 1-based fastest-first starts or indices -> 0-based slowest-first.
int to_start(std::span<const int> list, int ndims, std::vector<std::size_t>& out) {
  // A longer list is accepted and its extra entries ignored, so callers may pass four entries for
  // a variable with fewer axes. A variable without axes needs none.
  if (list.size() < static_cast<std::size_t>(ndims)) return NC_EINVAL;
  out.assign(static_cast<std::size_t>(ndims), 0);
  for (int k = 0; k < ndims; ++k) {
    int v = list[static_cast<std::size_t>(k)];
    if (v < 1) return NC_EINVALCOORDS;
    // Shifts and reverses in one step: with four axes, 3, 5, 2, 7 becomes 6, 1, 4, 2. The test
    // above keeps v - 1 from wrapping round.
    out[static_cast<std::size_t>(ndims - 1 - k)] = static_cast<std::size_t>(v) - 1;
  }
  return NC_NOERR;
}

// Fastest-first counts -> slowest-first, and the number of values they move.
int to_count(std::span<const int> list, int ndims, std::vector<std::size_t>& out, std::size_t& values) {
  if (list.size() < static_cast<std::size_t>(ndims)) return NC_EINVAL;
  out.assign(static_cast<std::size_t>(ndims), 0);
  values = 1;
  for (int k = 0; k < ndims; ++k) {
    int v = list[static_cast<std::size_t>(k)];
    if (v < 0) return NC_EEDGE;
    auto n = static_cast<std::size_t>(v);
    out[static_cast<std::size_t>(ndims - 1 - k)] = n;
    // Checks the product before forming it, since a wrapped product could look small enough for
    // the caller's array. A count of 0 is allowed and makes the whole block empty; it is left out
    // here because it cannot be a divisor.
    if (n != 0 && values > std::numeric_limits<std::size_t>::max() / n) return NC_EINVAL;
    values *= n;
  }
  return NC_NOERR;
}

int var_ndims(int file_id, VarNum var, int& ndims) { return nc_inq_varndims(file_id, varid(var), &ndims); }

// Marks a transfer whose caller gives a bare pointer, so that its room is unknown.
constexpr std::size_t unsized = std::numeric_limits<std::size_t>::max();

// Common path of the block transfers. The variable's own number of axes decides how many entries
// of start and count are used, and the block is measured against room before transfer runs, so a
// block too large for the caller's array moves nothing. The limits of the file's axes are left to
// netCDF.
template <class Fn>
int vara(Op op, int file_id, VarNum var, std::span<const int> start, std::span<const int> count, std::size_t room,
         Fn&& transfer) {
  return call(op, "", [&] {
    int ndims = 0;
    if (int s = var_ndims(file_id, var, ndims); s != NC_NOERR) return s;
    std::vector<std::size_t> st, ct;
    std::size_t values = 0;
    if (int s = to_start(start, ndims, st); s != NC_NOERR) return s;
    if (int s = to_count(count, ndims, ct, values); s != NC_NOERR) return s;
    if (room != unsized && values > room) return NC_EINVAL;
    return transfer(st.data(), ct.data());
  });
}

// The same for a single value: the index is converted like a start, and no count is needed.
template <class Fn>
int var1(Op op, int file_id, VarNum var, std::span<const int> index, Fn&& transfer) {
  return call(op, "", [&] {
    int ndims = 0;
    if (int s = var_ndims(file_id, var, ndims); s != NC_NOERR) return s;
    std::vector<std::size_t> idx;
    if (int s = to_start(index, ndims, idx); s != NC_NOERR) return s;
    return transfer(idx.data());
  });
}

// Type and length of an attribute, refusing what cannot be read as numbers.
int numeric_att_length(int file_id, VarNum var, const std::string& name, std::size_t& length) {
  // netCDF writes as many values as the attribute holds, so the readers need the length before
  // they can provide a buffer. An empty attribute is refused because they hand back its first
  // value.
  nc_type type = NC_NAT;
  if (int s = nc_inq_att(file_id, varid(var), name.c_str(), &type, &length); s != NC_NOERR) return s;
  if (type == NC_CHAR || type == NC_STRING) return NC_ECHAR;
  if (length == 0) return NC_EINVAL;
  return NC_NOERR;
}

}  // namespace

int create(std::string_view path, int& file_id) {
  return call(Op::create, path, [&] {
    std::string p;
    if (!to_path(path, p)) return NC_EINVAL;
    int id = -1;
    int s = nc_create(p.c_str(), NC_CLOBBER, &id);
    // Only a file that was really created gets its identifier handed out and noted; close undoes
    // the note.
    if (s == NC_NOERR) {
      file_id = id;
      detail::note_opened(id);
    }
    return s;
  });
}

int open(std::string_view path, OpenMode mode, int& file_id) {
  return call(Op::open, path, [&] {
    std::string p;
    if (!to_path(path, p)) return NC_EINVAL;
    int id = -1;
    // A file shorter than its header claims would read back as zeros with
    // success, and its sizes would drive the callers' loops: refused before
    // the dependency opens it, since closing a file opened for writing pads
    // it to the claimed size. A header that cannot be followed is refused
    // too: the dependency allocates what its counts claim before it fails.
    if (const int claims = detail::classic_header_status(p); claims != NC_NOERR) return claims;
    int s = nc_open(p.c_str(), mode == OpenMode::read_write ? NC_WRITE : NC_NOWRITE, &id);
    if (s == NC_NOERR) {
      file_id = id;
      detail::note_opened(id);
    }
    return s;
  });
}

int close(int file_id) {
  // A failed close frees the identifier too: it is forgotten either way.
  detail::note_closed(file_id);
  return call(Op::close, "", [&] { return nc_close(file_id); });
}

int redef(int file_id) {
  return call(Op::redef, "", [&] { return nc_redef(file_id); });
}

int enddef(int file_id) {
  return call(Op::enddef, "", [&] { return nc_enddef(file_id); });
}

int sync(int file_id) {
  return call(Op::sync, "", [&] { return nc_sync(file_id); });
}

int set_prefill(int file_id, bool prefill) {
  return call(Op::set_fill, "", [&] {
    int previous = 0;
    return nc_set_fill(file_id, prefill ? NC_FILL : NC_NOFILL, &previous);
  });
}

int inq(int file_id, int& ndims, int& nvars, int& ngatts, DimNum& unlimited_dim) {
  return call(Op::inq, "", [&] {
    int nd = 0, nv = 0, na = 0, unlim = -1;
    int s = nc_inq(file_id, &nd, &nv, &na, &unlim);
    if (s == NC_NOERR) {
      ndims = nd;
      nvars = nv;
      ngatts = na;
      // netCDF reports -1 when no dimension is unlimited, which becomes 0, the number of no
      // dimension.
      unlimited_dim = DimNum{unlim + 1};
    }
    return s;
  });
}

int inq_dim(int file_id, DimNum dim, std::string& name, int& length) {
  return call(Op::inq_dim, "", [&] {
    // Room for the longest name netCDF allows and its terminating NUL.
    char buf[NC_MAX_NAME + 1] = {};
    std::size_t len = 0;
    int s = nc_inq_dim(file_id, dimid(dim), buf, &len);
    if (s != NC_NOERR) return s;
    // Classic files cannot hold more records or a longer dimension than an
    // int counts, but a foreign file could claim one.
    if (len > static_cast<std::size_t>(std::numeric_limits<int>::max())) return NC_EDIMSIZE;
    name = buf;
    length = static_cast<int>(len);
    return NC_NOERR;
  });
}

int inq_dimid(int file_id, std::string_view name, DimNum& dim) {
  return call(Op::inq_dimid, name, [&] {
    std::string n;
    if (!to_c_string(name, n)) return NC_EBADNAME;
    int id = -1;
    int s = nc_inq_dimid(file_id, n.c_str(), &id);
    // Set only on success, so after a failed look-up the caller's number is unchanged.
    if (s == NC_NOERR) dim = DimNum{id + 1};
    return s;
  });
}

int def_dim(int file_id, std::string_view name, int length, DimNum& dim) {
  return call(Op::def_dim, name, [&] {
    std::string n;
    if (!to_c_string(name, n)) return NC_EBADNAME;
    // Must come before the conversion to std::size_t, which would turn -1 into an enormous length.
    if (length < 0) return NC_EDIMSIZE;
    int id = -1;
    int s = nc_def_dim(file_id, n.c_str(), length == unlimited ? NC_UNLIMITED : static_cast<std::size_t>(length), &id);
    if (s == NC_NOERR) dim = DimNum{id + 1};
    return s;
  });
}

int inq_varid(int file_id, std::string_view name, VarNum& var) {
  return call(Op::inq_varid, name, [&] {
    std::string n;
    if (!to_c_string(name, n)) return NC_EBADNAME;
    int id = -1;
    int s = nc_inq_varid(file_id, n.c_str(), &id);
    if (s == NC_NOERR) var = VarNum{id + 1};
    return s;
  });
}

int inq_var(int file_id, VarNum var, VarInfo& info) {
  return call(Op::inq_var, "", [&] {
    int ndims = 0;
    // Asked first because nc_inq_var fills the list of dimensions without being told how much room
    // it has.
    if (int s = var_ndims(file_id, var, ndims); s != NC_NOERR) return s;
    char buf[NC_MAX_NAME + 1] = {};
    nc_type type = NC_NAT;
    // One element more than needed, so a variable without axes still passes a real address.
    std::vector<int> ids(static_cast<std::size_t>(ndims) + 1);
    int natts = 0;
    int check = 0;
    int s = nc_inq_var(file_id, varid(var), buf, &type, &check, ids.data(), &natts);
    if (s != NC_NOERR) return s;
    // The list was sized from the first answer, so the two must agree before it is read.
    if (check != ndims) return NC_EINVAL;
    info.name = buf;
    info.type = static_cast<Type>(type);
    info.dims.clear();
    // Reversed to put the fastest axis first: netCDF's 3, 1, 0 becomes dimensions 1, 2, 4.
    for (int k = ndims - 1; k >= 0; --k) info.dims.push_back(DimNum{ids[static_cast<std::size_t>(k)] + 1});
    info.natts = natts;
    return NC_NOERR;
  });
}

int def_var(int file_id, std::string_view name, Type type, std::span<const DimNum> dims, VarNum& var) {
  return call(Op::def_var, name, [&] {
    std::string n;
    if (!to_c_string(name, n)) return NC_EBADNAME;
    std::vector<int> ids;
    // The reverse of inq_var: dimensions 1, 2, 4 go to netCDF as 3, 1, 0. Counting k down to 1 and
    // using k - 1 keeps the unsigned counter from wrapping.
    for (std::size_t k = dims.size(); k > 0; --k) ids.push_back(dimid(dims[k - 1]));
    int id = -1;
    int s = nc_def_var(file_id, n.c_str(), static_cast<nc_type>(type), static_cast<int>(ids.size()), ids.data(), &id);
    if (s == NC_NOERR) var = VarNum{id + 1};
    return s;
  });
}

int put_att_float(int file_id, VarNum var, std::string_view name, float value) {
  return call(Op::put_att, name, [&] {
    std::string n;
    if (!to_c_string(name, n)) return NC_EBADNAME;
    return nc_put_att_float(file_id, varid(var), n.c_str(), NC_FLOAT, 1, &value);
  });
}

int put_att_int(int file_id, VarNum var, std::string_view name, int value) {
  return call(Op::put_att, name, [&] {
    std::string n;
    if (!to_c_string(name, n)) return NC_EBADNAME;
    return nc_put_att_int(file_id, varid(var), n.c_str(), NC_INT, 1, &value);
  });
}

int put_att_text(int file_id, VarNum var, std::string_view name, std::string_view text) {
  return call(Op::put_att, name, [&] {
    std::string n;
    if (!to_c_string(name, n)) return NC_EBADNAME;
    // The text goes with its length, without a terminating NUL, and unlike the name it is not cut
    // at a NUL.
    return nc_put_att_text(file_id, varid(var), n.c_str(), text.size(), text.data());
  });
}

int get_att_float(int file_id, VarNum var, std::string_view name, float& value) {
  return call(Op::get_att, name, [&] {
    std::string n;
    if (!to_c_string(name, n)) return NC_EBADNAME;
    std::size_t len = 0;
    if (int s = numeric_att_length(file_id, var, n, len); s != NC_NOERR) return s;
    // The whole attribute is read although one value is wanted, because netCDF offers no partial
    // read: an attribute of 1.5, 2, 3 gives 1.5. The length is at least 1 here, so values[0]
    // exists.
    std::vector<float> values(len);
    int s = nc_get_att_float(file_id, varid(var), n.c_str(), values.data());
    if (s == NC_NOERR) value = values[0];
    return s;
  });
}

int get_att_int(int file_id, VarNum var, std::string_view name, int& value) {
  return call(Op::get_att, name, [&] {
    std::string n;
    if (!to_c_string(name, n)) return NC_EBADNAME;
    std::size_t len = 0;
    if (int s = numeric_att_length(file_id, var, n, len); s != NC_NOERR) return s;
    // Sized and read as in get_att_float, with netCDF converting other numeric types to int. If
    // the read fails, value stays as it was.
    std::vector<int> values(len);
    int s = nc_get_att_int(file_id, varid(var), n.c_str(), values.data());
    if (s == NC_NOERR) value = values[0];
    return s;
  });
}

int get_att_text(int file_id, VarNum var, std::string_view name, TextField field) {
  return call(Op::get_att, name, [&] {
    std::string n;
    if (!to_c_string(name, n)) return NC_EBADNAME;
    nc_type type = NC_NAT;
    std::size_t len = 0;
    if (int s = nc_inq_att(file_id, varid(var), n.c_str(), &type, &len); s != NC_NOERR) return s;
    if (type != NC_CHAR) return NC_ECHAR;
    // netCDF adds no NUL of its own, so the stored length alone tells where the text ends. Reading
    // into a buffer of that length keeps a long attribute from overrunning a shorter field.
    std::string text(len, ' ');
    int s = nc_get_att_text(file_id, varid(var), n.c_str(), text.data());
    if (s == NC_NOERR) field.assign(text);
    return s;
  });
}

int put_var1_float(int file_id, VarNum var, std::span<const int> index, float value) {
  return var1(Op::put_var1, file_id, var, index,
              [&](const std::size_t* idx) { return nc_put_var1_float(file_id, varid(var), idx, &value); });
}

int put_var1_int(int file_id, VarNum var, std::span<const int> index, int value) {
  return var1(Op::put_var1, file_id, var, index,
              [&](const std::size_t* idx) { return nc_put_var1_int(file_id, varid(var), idx, &value); });
}

int get_var1_float(int file_id, VarNum var, std::span<const int> index, float& value) {
  return var1(Op::get_var1, file_id, var, index, [&](const std::size_t* idx) {
    // Read into a local first, so a failed read leaves the caller's value alone.
    float v = 0.0f;
    int s = nc_get_var1_float(file_id, varid(var), idx, &v);
    if (s == NC_NOERR) value = v;
    return s;
  });
}

int get_var1_int(int file_id, VarNum var, std::span<const int> index, int& value) {
  return var1(Op::get_var1, file_id, var, index, [&](const std::size_t* idx) {
    int v = 0;
    int s = nc_get_var1_int(file_id, varid(var), idx, &v);
    if (s == NC_NOERR) value = v;
    return s;
  });
}

int put_vara_float(int file_id, VarNum var, std::span<const int> start, std::span<const int> count,
                   std::span<const float> data) {
  // data.size() is the room: a block of 10 * 8 values needs at least 80 in data, and a larger
  // array is accepted.
  return vara(Op::put_vara, file_id, var, start, count, data.size(), [&](const std::size_t* st, const std::size_t* ct) {
    return nc_put_vara_float(file_id, varid(var), st, ct, data.data());
  });
}

int get_vara_float(int file_id, VarNum var, std::span<const int> start, std::span<const int> count,
                   std::span<float> data) {
  // After a failure inside netCDF the contents of data should not be relied on, since there is no
  // buffer in between.
  return vara(Op::get_vara, file_id, var, start, count, data.size(), [&](const std::size_t* st, const std::size_t* ct) {
    return nc_get_vara_float(file_id, varid(var), st, ct, data.data());
  });
}

// The caller must guarantee that data holds the product of the counts; it cannot be checked here.
// Starts, counts and the overflow of their product are still tested.
int put_vara_float_unsized(int file_id, VarNum var, std::span<const int> start, std::span<const int> count,
                           const float* data) {
  return vara(Op::put_vara, file_id, var, start, count, unsized, [&](const std::size_t* st, const std::size_t* ct) {
    return nc_put_vara_float(file_id, varid(var), st, ct, data);
  });
}

// As for the unsized write, but here too short an array would be written past its end.
int get_vara_float_unsized(int file_id, VarNum var, std::span<const int> start, std::span<const int> count,
                           float* data) {
  return vara(Op::get_vara, file_id, var, start, count, unsized, [&](const std::size_t* st, const std::size_t* ct) {
    return nc_get_vara_float(file_id, varid(var), st, ct, data);
  });
}

}  // namespace tonguescan::nc
