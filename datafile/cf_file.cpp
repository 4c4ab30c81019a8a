/*
 * Wraps the netCDF C library behind Dataset, which works on an open handle, and File, which owns
 * one and closes it. Calls made by their methods pass through run(), which takes the process-wide
 * mutex and hands the call to the nc layer with an operation and a subject name. Results come back
 * as netCDF status codes, and names or sizes that cannot be passed on are refused with such a code
 * before the library is reached. A failed close also sets a process-wide flag, which
 * a_close_failed() reports later.
 */
#include "datafile/cf_file.hpp"

#include <netcdf.h>

#include <atomic>
#include <limits>
#include <type_traits>
#include <utility>

#include "datafile/detail/classic_extent.hpp"
#include "datafile/detail/nc_call.hpp"

namespace tonguescan::cf {

namespace {

using nc::Op;

// Set by note_failed_close() and not cleared again here, so one failed close stays visible for the
// rest of the process. Atomic, because it is read and written without the netCDF mutex.
std::atomic<bool> close_failed{false};

// Each call: the lock, then exactly one nc::call (injector first).
template <class F>
int run(Op op, std::string_view subject, F&& dependency_call) {
  // The lock spans the whole callable, so a lambda that makes several library calls, such as a
  // length inquiry followed by a read, runs them as one step with nothing from another thread in
  // between.
  std::lock_guard lock(netcdf_mutex());
  return nc::call_quiet(op, subject, std::forward<F>(dependency_call));
}

// The C string of a name: the text up to a NUL is all the dependency
// would see, so a name with a NUL inside is refused rather than shortened.
bool c_name(std::string_view name, std::string& out) {
  if (name.find('\0') != std::string_view::npos) return false;
  out.assign(name);
  return true;
}

// A variable by its name, for an injector to pick calls on it by; nothing
// to look up without one.
std::string var_subject(int id, int var) {
  // The lookup calls the library directly rather than through run(), so it does not itself count
  // as an injected operation. Its lock is released before the caller's run() takes it again.
  if (!nc::injector_installed()) return {};
  std::lock_guard lock(netcdf_mutex());
  char name[NC_MAX_NAME + 1] = {};
  if (nc_inq_varname(id, var, name) != NC_NOERR) return {};
  return name;
}

// An empty count gives 1, which is right for a scalar variable: it has no dimensions but holds one
// value. A zero anywhere gives 0, so an empty block needs no data.
std::size_t product(std::span<const std::size_t> count) {
  std::size_t n = 1;
  for (std::size_t c : count) n *= c;
  return n;
}

}  // namespace

// Being a function-local static, the mutex is created on first use, also when that happens during
// another file's static initialisation. It is recursive so that a thread already holding it for a
// longer sequence can still call the wrappers, which lock it themselves.
std::recursive_mutex& netcdf_mutex() {
  static std::recursive_mutex m;
  return m;
}

// Lets code that closes handles by other means report into the same flag as File::close().
void note_failed_close() { close_failed.store(true); }

bool a_close_failed() { return close_failed.load(); }

std::string error_text(int status) { return nc_strerror(status); }

// The header restates library constants as its own; these checks stop the build if one differs.
// Type depends on them, because its values are cast straight to nc_type and back without a table.
static_assert(max_var_dims == NC_MAX_VAR_DIMS);
static_assert(static_cast<int>(Type::int8) == NC_BYTE && static_cast<int>(Type::text) == NC_CHAR &&
              static_cast<int>(Type::int16) == NC_SHORT && static_cast<int>(Type::int32) == NC_INT &&
              static_cast<int>(Type::float32) == NC_FLOAT && static_cast<int>(Type::float64) == NC_DOUBLE &&
              static_cast<int>(Type::uint8) == NC_UBYTE && static_cast<int>(Type::uint16) == NC_USHORT &&
              static_cast<int>(Type::uint32) == NC_UINT && static_cast<int>(Type::int64) == NC_INT64 &&
              static_cast<int>(Type::uint64) == NC_UINT64 && static_cast<int>(Type::string) == NC_STRING);
static_assert(global == NC_GLOBAL && unlimited == NC_UNLIMITED);

// Gives the library's fill value for a type, widened to double. Text, strings and the 64-bit
// integers get NaN, which compares unequal to everything, so an equality test against it never
// matches.
double default_fill(Type type) {
  switch (type) {
    case Type::int8: return NC_FILL_BYTE;
    case Type::int16: return NC_FILL_SHORT;
    case Type::int32: return NC_FILL_INT;
    case Type::float32: return static_cast<double>(NC_FILL_FLOAT);
    case Type::float64: return NC_FILL_DOUBLE;
    case Type::uint8: return NC_FILL_UBYTE;
    case Type::uint16: return NC_FILL_USHORT;
    case Type::uint32: return NC_FILL_UINT;
    default: return std::numeric_limits<double>::quiet_NaN();
  }
}

static_assert(in_define_mode == NC_EINDEFINE && edge_exceeded == NC_EEDGE);

int classic_header_status(const std::string& path) { return detail::classic_header_status(path); }

// Leaves define mode, after which data can be written to a classic file; a classic file has to go
// back through redef() before its structure changes again.
int Dataset::enddef() const {
  return run(Op::enddef, {}, [&] { return nc_enddef(id_); });
}

int Dataset::redef() const {
  return run(Op::redef, {}, [&] { return nc_redef(id_); });
}

int Dataset::sync() const {
  return run(Op::sync, {}, [&] { return nc_sync(id_); });
}

// True only for the full netCDF-4 format: a file in the netCDF-4 classic model reports a different
// format constant and gives false. On failure the caller's flag is left as it was.
int Dataset::is_netcdf4(bool& netcdf4) const {
  int format = 0;
  const int status = run(Op::inq, {}, [&] { return nc_inq_format(id_, &format); });
  if (status == NC_NOERR) netcdf4 = format == NC_FORMAT_NETCDF4;
  return status;
}

// A data set without an unlimited dimension is no error: the status is success and dim becomes -1,
// so callers have to test dim as well.
int Dataset::unlimited_dim(int& dim) const {
  return run(Op::inq, {}, [&] { return nc_inq_unlimdim(id_, &dim); });
}

// A length equal to the unlimited constant makes a record dimension. The id in dim is meaningful
// only when the status is zero.
int Dataset::def_dim(std::string_view name, std::size_t length, int& dim) const {
  std::string n;
  if (!c_name(name, n)) return NC_EBADNAME;
  return run(Op::def_dim, name, [&] { return nc_def_dim(id_, n.c_str(), length, &dim); });
}

// A missing dimension comes back as a nonzero status, so this doubles as a test for presence.
int Dataset::find_dim(std::string_view name, int& dim) const {
  std::string n;
  if (!c_name(name, n)) return NC_EBADNAME;
  return run(Op::inq_dimid, name, [&] { return nc_inq_dimid(id_, n.c_str(), &dim); });
}

int Dataset::dim_length(int dim, std::size_t& length) const {
  return run(Op::inq_dim, {}, [&] { return nc_inq_dimlen(id_, dim, &length); });
}

// The library writes into locals first, so a failed inquiry leaves the caller's name and length
// untouched. The buffer has room for the longest name plus its NUL.
int Dataset::dim_info(int dim, std::string& name, std::size_t& length) const {
  char buffer[NC_MAX_NAME + 1] = {};
  std::size_t len = 0;
  const int status = run(Op::inq_dim, {}, [&] { return nc_inq_dim(id_, dim, buffer, &len); });
  if (status == NC_NOERR) {
    name = buffer;
    length = len;
  }
  return status;
}

int Dataset::find_var(std::string_view name, int& var) const {
  std::string n;
  if (!c_name(name, n)) return NC_EBADNAME;
  return run(Op::inq_varid, name, [&] { return nc_inq_varid(id_, n.c_str(), &var); });
}

int Dataset::var_ndims(int var, int& ndims) const {
  return run(Op::inq_var, {}, [&] { return nc_inq_varndims(id_, var, &ndims); });
}

// Both inquiries share one run(), so they count as one operation under one lock. The caller's info
// is filled only after both have succeeded.
int Dataset::var_info(int var, VarInfo& info) const {
  char buffer[NC_MAX_NAME + 1] = {};
  nc_type type = 0;
  int ndims = 0, natts = 0;
  std::vector<int> dims;
  const int status = run(Op::inq_var, {}, [&] {
    // The dependency fills the caller's array with as many ids as the
    // header lists, and a classic header may list more than any writer
    // allows: the count first, the array sized to it.
    if (const int s = nc_inq_varndims(id_, var, &ndims); s != NC_NOERR) return s;
    // The count comes from the file, so it is bounded before it sizes the array; a negative one
    // would otherwise turn into a huge size in the cast.
    if (ndims < 0 || ndims > NC_MAX_VAR_DIMS) return NC_EMAXDIMS;
    dims.resize(static_cast<std::size_t>(ndims));
    return nc_inq_var(id_, var, buffer, &type, nullptr, dims.data(), &natts);
  });
  if (status != NC_NOERR) return status;
  info.name = buffer;
  info.type = static_cast<Type>(type);
  info.dims = std::move(dims);
  info.natts = natts;
  return status;
}

int Dataset::def_var(std::string_view name, Type type, std::span<const int> dims, int& var) const {
  std::string n;
  if (!c_name(name, n)) return NC_EBADNAME;
  return run(Op::def_var, name, [&] {
    return nc_def_var(id_, n.c_str(), static_cast<nc_type>(type), static_cast<int>(dims.size()), dims.data(), &var);
  });
}

// Only the pointer is passed on, so chunks must hold one length for each dimension of the
// variable. The library accepts this only before the variable's definition is finished.
int Dataset::def_chunking(int var, std::span<const std::size_t> chunks) const {
  return run(Op::def_var_chunking, var_subject(id_, var),
             [&] { return nc_def_var_chunking(id_, var, NC_CHUNKED, chunks.data()); });
}

// The 1 after the shuffle flag switches compression on, whatever the level; level is the zlib one,
// 0 to 9.
int Dataset::def_deflate(int var, bool shuffle, int level) const {
  return run(Op::def_var_deflate, var_subject(id_, var),
             [&] { return nc_def_var_deflate(id_, var, shuffle ? 1 : 0, 1, level); });
}

// The library fills one length per dimension without being told the array's size, so the dimension
// count is read first and the array sized to it. The lengths describe the storage only when
// chunked comes back true.
int Dataset::var_chunking(int var, bool& chunked, std::vector<std::size_t>& chunks) const {
  int storage = NC_CONTIGUOUS;
  std::vector<std::size_t> lengths;
  const int status = run(Op::inq_var, var_subject(id_, var), [&] {
    int ndims = 0;
    if (const int s = nc_inq_varndims(id_, var, &ndims); s != NC_NOERR) return s;
    if (ndims < 0 || ndims > NC_MAX_VAR_DIMS) return NC_EMAXDIMS;
    lengths.assign(static_cast<std::size_t>(ndims), 0);
    return nc_inq_var_chunking(id_, var, &storage, lengths.data());
  });
  if (status != NC_NOERR) return status;
  chunked = storage == NC_CHUNKED;
  chunks = std::move(lengths);
  return status;
}

// Zero bytes and zero slots mean that no chunk stays in memory between calls. That keeps memory
// low with many variables open, but reading part of a compressed chunk twice decompresses it
// twice.
int Dataset::drop_chunk_cache(int var) const {
  return run(Op::set_chunk_cache, var_subject(id_, var), [&] { return nc_set_var_chunk_cache(id_, var, 0, 0, 0.0f); });
}

// The 0 is the library's no-fill argument, so filling stays on. The value is passed as an untyped
// pointer, so T must match the variable's own type exactly; no conversion takes place.
template <class T>
int Dataset::def_fill(int var, T fill) const {
  return run(Op::def_var_fill, var_subject(id_, var), [&] { return nc_def_var_fill(id_, var, 0, &fill); });
}
template int Dataset::def_fill<std::int16_t>(int, std::int16_t) const;
template int Dataset::def_fill<float>(int, float) const;
template int Dataset::def_fill<double>(int, double) const;

int Dataset::att_info(int var, std::string_view name, AttInfo& info) const {
  std::string n;
  if (!c_name(name, n)) return NC_EBADNAME;
  nc_type type = 0;
  std::size_t length = 0;
  const int status = run(Op::inq_att, name, [&] { return nc_inq_att(id_, var, n.c_str(), &type, &length); });
  if (status == NC_NOERR) info = {static_cast<Type>(type), length};
  return status;
}

// Numbers run from 0 to one less than the attribute count that var_info() gives as natts. Removing
// an attribute shifts the numbers of those after it.
int Dataset::att_name(int var, int number, std::string& name) const {
  char buffer[NC_MAX_NAME + 1] = {};
  const int status = run(Op::inq_att, {}, [&] { return nc_inq_attname(id_, var, number, buffer); });
  if (status == NC_NOERR) name = buffer;
  return status;
}

// This data set is the source and `to` the target. The library carries over type and values as
// stored, so no caller has to know the attribute's type.
int Dataset::copy_att(int var, std::string_view name, const Dataset& to, int to_var) const {
  std::string n;
  if (!c_name(name, n)) return NC_EBADNAME;
  return run(Op::copy_att, name, [&] { return nc_copy_att(id_, var, n.c_str(), to.id_, to_var); });
}

// Each step runs only if those before it succeeded, and the first failure is returned. Nothing is
// undone then: the variable may already be defined with some of its attributes missing.
int Dataset::def_coordinate(std::string_view name, int dim, std::string_view standard_name, std::string_view units,
                            std::string_view axis, int& var) const {
  const int dims[1] = {dim};
  int status = def_var(name, Type::float64, dims, var);
  if (status == NC_NOERR) status = put_att_text(var, "standard_name", standard_name);
  if (status == NC_NOERR) status = put_att_text(var, "units", units);
  if (status == NC_NOERR) status = put_att_text(var, "axis", axis);
  return status;
}

// The length goes along explicitly, so the text needs no terminating NUL and none is stored with
// it.
int Dataset::put_att_text(int var, std::string_view name, std::string_view text) const {
  std::string n;
  if (!c_name(name, n)) return NC_EBADNAME;
  return run(Op::put_att, name, [&] { return nc_put_att_text(id_, var, n.c_str(), text.size(), text.data()); });
}

// The attribute's type in the file follows T. The last branch takes whatever the others do not,
// which is double alone, given the instantiations below; a new type needs its own branch as well
// as an instantiation.
template <class T>
int Dataset::put_att(int var, std::string_view name, std::span<const T> values) const {
  std::string n;
  if (!c_name(name, n)) return NC_EBADNAME;
  return run(Op::put_att, name, [&] {
    const char* c = n.c_str();
    if constexpr (std::is_same_v<T, std::int8_t>)
      return nc_put_att_schar(id_, var, c, NC_BYTE, values.size(), reinterpret_cast<const signed char*>(values.data()));
    else if constexpr (std::is_same_v<T, std::int32_t>)
      return nc_put_att_int(id_, var, c, NC_INT, values.size(), values.data());
    else if constexpr (std::is_same_v<T, float>)
      return nc_put_att_float(id_, var, c, NC_FLOAT, values.size(), values.data());
    else
      return nc_put_att_double(id_, var, c, NC_DOUBLE, values.size(), values.data());
  });
}
template int Dataset::put_att<std::int8_t>(int, std::string_view, std::span<const std::int8_t>) const;
template int Dataset::put_att<std::int32_t>(int, std::string_view, std::span<const std::int32_t>) const;
template int Dataset::put_att<float>(int, std::string_view, std::span<const float>) const;
template int Dataset::put_att<double>(int, std::string_view, std::span<const double>) const;

// The text is read into a local of exactly the stored length and moved out on success. An empty
// attribute skips the read and gives an empty string with a success status.
int Dataset::get_att_text(int var, std::string_view name, std::string& text) const {
  std::string n;
  if (!c_name(name, n)) return NC_EBADNAME;
  return run(Op::get_att, name, [&] {
    std::size_t length = 0;
    if (const int status = nc_inq_attlen(id_, var, n.c_str(), &length); status != NC_NOERR) return status;
    std::string value(length, '\0');
    const int status = length == 0 ? NC_NOERR : nc_get_att_text(id_, var, n.c_str(), value.data());
    if (status == NC_NOERR) text = std::move(value);
    return status;
  });
}

// The library would write as many values as the attribute holds, so the length must equal the
// span's: a span of 2 for an attribute of 3 values gives NC_EINVAL and leaves the span untouched.
template <class T>
int Dataset::get_att(int var, std::string_view name, std::span<T> values) const {
  std::string n;
  if (!c_name(name, n)) return NC_EBADNAME;
  return run(Op::get_att, name, [&] {
    std::size_t length = 0;
    if (const int status = nc_inq_attlen(id_, var, n.c_str(), &length); status != NC_NOERR) return status;
    if (length != values.size()) return NC_EINVAL;
    if constexpr (std::is_same_v<T, float>)
      return nc_get_att_float(id_, var, n.c_str(), values.data());
    else
      return nc_get_att_double(id_, var, n.c_str(), values.data());
  });
}
template int Dataset::get_att<float>(int, std::string_view, std::span<float>) const;
template int Dataset::get_att<double>(int, std::string_view, std::span<double>) const;

// For attributes of the string type, unlike get_att_text(), which reads characters. The caller's
// vector is replaced only on success.
int Dataset::get_att_strings(int var, std::string_view name, std::vector<std::string>& values) const {
  std::string n;
  if (!c_name(name, n)) return NC_EBADNAME;
  return run(Op::get_att, name, [&] {
    std::size_t length = 0;
    if (const int status = nc_inq_attlen(id_, var, n.c_str(), &length); status != NC_NOERR) return status;
    std::vector<char*> strings(length, nullptr);
    const int status = length == 0 ? NC_NOERR : nc_get_att_string(id_, var, n.c_str(), strings.data());
    if (status != NC_NOERR) return status;
    std::vector<std::string> out;
    for (char* s : strings) out.emplace_back(s != nullptr ? s : "");
    // The strings were allocated by the library and have to go back to it, after their text has
    // been copied out.
    if (length > 0) nc_free_string(length, strings.data());
    values = std::move(out);
    return status;
  });
}

namespace {

// The four helpers below choose the library function by the type in memory; the library converts
// between that and the variable's type in the file. A value that does not fit the target type
// gives a range error status.
template <class T>
int put_var_of(int id, int var, const T* data) {
  if constexpr (std::is_same_v<T, std::int8_t>)
    return nc_put_var_schar(id, var, reinterpret_cast<const signed char*>(data));
  else if constexpr (std::is_same_v<T, std::int16_t>)
    return nc_put_var_short(id, var, data);
  else if constexpr (std::is_same_v<T, std::int32_t>)
    return nc_put_var_int(id, var, data);
  else if constexpr (std::is_same_v<T, float>)
    return nc_put_var_float(id, var, data);
  else
    return nc_put_var_double(id, var, data);
}

template <class T>
int get_var_of(int id, int var, T* data) {
  if constexpr (std::is_same_v<T, std::int8_t>)
    return nc_get_var_schar(id, var, reinterpret_cast<signed char*>(data));
  else if constexpr (std::is_same_v<T, std::int16_t>)
    return nc_get_var_short(id, var, data);
  else if constexpr (std::is_same_v<T, std::int32_t>)
    return nc_get_var_int(id, var, data);
  else if constexpr (std::is_same_v<T, float>)
    return nc_get_var_float(id, var, data);
  else
    return nc_get_var_double(id, var, data);
}

// The vara forms address a block: start is the first index along each dimension and count the
// number of values, with the last dimension varying fastest in data.
template <class T>
int put_vara_of(int id, int var, const std::size_t* start, const std::size_t* count, const T* data) {
  if constexpr (std::is_same_v<T, std::int8_t>)
    return nc_put_vara_schar(id, var, start, count, reinterpret_cast<const signed char*>(data));
  else if constexpr (std::is_same_v<T, std::int16_t>)
    return nc_put_vara_short(id, var, start, count, data);
  else if constexpr (std::is_same_v<T, std::int32_t>)
    return nc_put_vara_int(id, var, start, count, data);
  else if constexpr (std::is_same_v<T, float>)
    return nc_put_vara_float(id, var, start, count, data);
  else
    return nc_put_vara_double(id, var, start, count, data);
}

template <class T>
int get_vara_of(int id, int var, const std::size_t* start, const std::size_t* count, T* data) {
  if constexpr (std::is_same_v<T, std::int8_t>)
    return nc_get_vara_schar(id, var, start, count, reinterpret_cast<signed char*>(data));
  else if constexpr (std::is_same_v<T, std::int16_t>)
    return nc_get_vara_short(id, var, start, count, data);
  else if constexpr (std::is_same_v<T, std::int32_t>)
    return nc_get_vara_int(id, var, start, count, data);
  else if constexpr (std::is_same_v<T, float>)
    return nc_get_vara_float(id, var, start, count, data);
  else
    return nc_get_vara_double(id, var, start, count, data);
}

}  // namespace

// The library moves the whole variable and is not told the span's size, so data must cover the
// product of the variable's dimension lengths.
template <class T>
int Dataset::put_var(int var, std::span<const T> data) const {
  return run(Op::put_var, var_subject(id_, var), [&] { return put_var_of(id_, var, data.data()); });
}

template <class T>
int Dataset::get_var(int var, std::span<T> data) const {
  return run(Op::get_var, var_subject(id_, var), [&] { return get_var_of(id_, var, data.data()); });
}

// Text is kept apart from the numeric template because netCDF does not convert between characters
// and numbers.
int Dataset::put_var_text(int var, std::span<const char> data) const {
  return run(Op::put_var, var_subject(id_, var), [&] { return nc_put_var_text(id_, var, data.data()); });
}

int Dataset::put_vara_text(int var, std::span<const std::size_t> start, std::span<const std::size_t> count,
                           std::span<const char> data) const {
  // The block must fit the buffer: a count of {2, 3} needs at least 6 characters, and more are
  // allowed but ignored. The dimension count of the variable itself is not compared here.
  if (start.size() != count.size() || data.size() < product(count)) return NC_EINVAL;
  return run(Op::put_vara, var_subject(id_, var),
             [&] { return nc_put_vara_text(id_, var, start.data(), count.data(), data.data()); });
}

template <class T>
int Dataset::put_vara(int var, std::span<const std::size_t> start, std::span<const std::size_t> count,
                      std::span<const T> data) const {
  if (start.size() != count.size() || data.size() < product(count)) return NC_EINVAL;
  return run(Op::put_vara, var_subject(id_, var),
             [&] { return put_vara_of(id_, var, start.data(), count.data(), data.data()); });
}

// A block reaching past the end of a dimension is left to the library, which answers with a status
// such as NC_EEDGE.
template <class T>
int Dataset::get_vara(int var, std::span<const std::size_t> start, std::span<const std::size_t> count,
                      std::span<T> data) const {
  if (start.size() != count.size() || data.size() < product(count)) return NC_EINVAL;
  return run(Op::get_vara, var_subject(id_, var),
             [&] { return get_vara_of(id_, var, start.data(), count.data(), data.data()); });
}

// The template bodies live in this file, so other files can link only against the types
// instantiated here. Adding a type means a branch in each of the four helpers too, or it falls
// through to double.
#define TONGUESCAN_CF_VALUES(T)                                                                                    \
  template int Dataset::put_var<T>(int, std::span<const T>) const;                                                 \
  template int Dataset::get_var<T>(int, std::span<T>) const;                                                       \
  template int Dataset::put_vara<T>(int, std::span<const std::size_t>, std::span<const std::size_t>,               \
                                    std::span<const T>) const;                                                     \
  template int Dataset::get_vara<T>(int, std::span<const std::size_t>, std::span<const std::size_t>, std::span<T>) \
      const;
TONGUESCAN_CF_VALUES(std::int8_t)
TONGUESCAN_CF_VALUES(std::int16_t)
TONGUESCAN_CF_VALUES(std::int32_t)
TONGUESCAN_CF_VALUES(float)
TONGUESCAN_CF_VALUES(double)
#undef TONGUESCAN_CF_VALUES

int Dataset::put_vara_strings(int var, std::span<const std::size_t> start, std::span<const std::size_t> count,
                              std::span<const std::string> data) const {
  // The library takes an array of C strings, so pointers into the caller's strings are collected;
  // they stay valid for the call because data is not changed meanwhile. Each string is written up
  // to its first NUL.
  if (start.size() != count.size() || data.size() < product(count)) return NC_EINVAL;
  std::vector<const char*> pointers;
  pointers.reserve(data.size());
  for (const std::string& s : data) pointers.push_back(s.c_str());
  return run(Op::put_vara, var_subject(id_, var),
             [&] { return nc_put_vara_string(id_, var, start.data(), count.data(), pointers.data()); });
}

File::~File() { close_quietly(); }

// The source is left with id -1, which its destructor takes as nothing to close, so exactly one
// File owns the handle.
File::File(File&& other) noexcept : Dataset(std::exchange(other.id_, -1)), path_(std::move(other.path_)) {}

// The handle held so far is closed before the new one is taken over, and a failure of that close
// shows only in the flag. The self-assignment test keeps a File from closing its own handle.
File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    close_quietly();
    id_ = std::exchange(other.id_, -1);
    path_ = std::move(other.path_);
  }
  return *this;
}

// An existing file at path is overwritten. `file` is assigned only on success, which also closes
// whatever it held before; on failure it keeps its old handle.
int File::create(const std::string& path, File& file) {
  if (path.find('\0') != std::string::npos) return NC_EINVAL;
  int id = -1;
  const int status = run(Op::create, path, [&] { return nc_create(path.c_str(), NC_CLOBBER | NC_NETCDF4, &id); });
  if (status == NC_NOERR) file = File(id, path);
  return status;
}

// Opens read-only unless writable is set; a missing file is an error status, not created. `file`
// changes only on success, as in create().
int File::open(const std::string& path, bool writable, File& file) {
  if (path.find('\0') != std::string::npos) return NC_EINVAL;
  int id = -1;
  const int status = run(Op::open, path, [&] { return nc_open(path.c_str(), writable ? NC_WRITE : NC_NOWRITE, &id); });
  if (status == NC_NOERR) file = File(id, path);
  return status;
}

// The one place where a caller can see the status of a close, and with it a failure to write
// buffered data. A second call returns NC_EBADID without reaching the library.
int File::close() {
  if (id_ < 0) return NC_EBADID;
  // The handle is gone whatever the outcome: after a failed nc_close the
  // dependency may have freed it, and a second close would touch freed state.
  const int id = std::exchange(id_, -1);
  const int status = run(Op::close, path_, [&] { return nc_close(id); });
  if (status != NC_NOERR) note_failed_close();
  return status;
}

// For the destructor and move assignment, where no status can be returned and no exception may
// escape. A failed status is dropped here because close() has already noted it; the handler covers
// the case where close() throws before it can.
void File::close_quietly() noexcept {
  if (id_ < 0) return;
  try {
    close();
  } catch (...) {
    // An injector that throws (tests) or no memory for the call: the
    // handle is given up all the same.
    id_ = -1;
    note_failed_close();
  }
}

}  // namespace tonguescan::cf
