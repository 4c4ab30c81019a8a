#pragma once
// The dependency's operations as the data-file library uses them, with the
// translation between the library's conventions and netCDF's current API kept
// here and nowhere else:
//
// - Numbers: dimensions and variables are numbered from 1 (DimNum, VarNum);
//   VarNum 0 (nc::global) addresses the file itself for global attributes.
//   DimNum 0 is "no dimension": every call with it fails (NC_EBADDIM).
// - Dimension order: lists of dimensions, starts, counts and indices are
//   given fastest-varying first (x, y, z, time); the file stores them slowest
//   first (time, z, y, x). Only the first ndims entries of a start, count or
//   index list are used, ndims being the variable's number of dimensions;
//   a list shorter than that is refused (NC_EINVAL).
// - Starts and indices count from 1; an entry below 1 is refused
//   (NC_EINVALCOORDS), a negative count too (NC_EEDGE).
// - Type codes and modes: Type and OpenMode carry the numeric codes 2, 4, 5
//   and 0, 1; files are created in overwrite mode, classic format.
// - Names and paths: the C string handed over is the text up to its first
//   NUL; a text with anything but blanks or NULs after a NUL is refused
//   (NC_EBADNAME for names, NC_EINVAL for paths), since the dependency would
//   otherwise act on a shorter name than the caller gave.
// - Arrays: a span that is too short for the values a call moves is refused
//   (NC_EINVAL); the *_unsized forms trust the caller's pointer instead.
//
// Each function is exactly one nc::call (nc_call.hpp): it returns the
// dependency's status (0 = success) after the option word has been applied,
// so with the option word's fatal bit set a failure ends the process.
// Outputs are written only on success.

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "datafile/text_field.hpp"

namespace tonguescan::nc {

enum class DimNum : int {};
enum class VarNum : int {};
inline constexpr VarNum global = VarNum{0};

enum class Type : int { text = 2, int32 = 4, float32 = 5 };
enum class OpenMode : int { read_only = 0, read_write = 1 };

// Length that defines the unlimited (record) dimension.
inline constexpr int unlimited = 0;

// Creates (overwriting) a classic-format file; it is left in define mode.
int create(std::string_view path, int& file_id);
// Opens an existing file in data mode.
int open(std::string_view path, OpenMode mode, int& file_id);
int close(int file_id);
int redef(int file_id);
int enddef(int file_id);
int sync(int file_id);
// Whether new records (and, at the end of define mode, fixed variables) are
// first written with fill values. Without, a writer that writes every value
// of each record it starts gets the same file for about half the writes.
int set_prefill(int file_id, bool prefill);

// Numbers of dimensions, variables and global attributes; the unlimited
// dimension (DimNum 0 when there is none).
int inq(int file_id, int& ndims, int& nvars, int& ngatts, DimNum& unlimited_dim);
// Name and current length of a dimension (for the unlimited dimension: the
// number of records written so far).
int inq_dim(int file_id, DimNum dim, std::string& name, int& length);
int inq_dimid(int file_id, std::string_view name, DimNum& dim);
// length nc::unlimited (0) defines the unlimited dimension; below 0 is
// refused (NC_EDIMSIZE).
int def_dim(int file_id, std::string_view name, int length, DimNum& dim);

struct VarInfo {
  std::string name;
  Type type = Type::float32;  // may hold codes other than the three named
  std::vector<DimNum> dims;   // fastest first
  int natts = 0;
};
int inq_varid(int file_id, std::string_view name, VarNum& var);
int inq_var(int file_id, VarNum var, VarInfo& info);
// dims fastest first; an empty list defines a scalar.
int def_var(int file_id, std::string_view name, Type type, std::span<const DimNum> dims, VarNum& var);

// One-value numeric attributes and text attributes (var = nc::global for
// the file's own).
int put_att_float(int file_id, VarNum var, std::string_view name, float value);
int put_att_int(int file_id, VarNum var, std::string_view name, int value);
// Stores exactly text.size() characters.
int put_att_text(int file_id, VarNum var, std::string_view name, std::string_view text);
// The first value of a numeric attribute, converted to float or int; a text
// attribute fails (NC_ECHAR), an empty one is refused (NC_EINVAL).
int get_att_float(int file_id, VarNum var, std::string_view name, float& value);
int get_att_int(int file_id, VarNum var, std::string_view name, int& value);
// A text attribute into a blank-padded field: at most field.length()
// characters, the rest of the field blanks. A numeric attribute fails
// (NC_ECHAR).
int get_att_text(int file_id, VarNum var, std::string_view name, TextField field);

// One value at a 1-based index list (fastest first; empty for a scalar). The
// value is converted to or from the variable's stored type.
int put_var1_float(int file_id, VarNum var, std::span<const int> index, float value);
int put_var1_int(int file_id, VarNum var, std::span<const int> index, int value);
int get_var1_float(int file_id, VarNum var, std::span<const int> index, float& value);
int get_var1_int(int file_id, VarNum var, std::span<const int> index, int& value);

// A block given 1-based start and count lists (fastest first). Values are
// passed x fastest; data must hold the product of the counts.
int put_vara_float(int file_id, VarNum var, std::span<const int> start, std::span<const int> count,
                   std::span<const float> data);
int get_vara_float(int file_id, VarNum var, std::span<const int> start, std::span<const int> count,
                   std::span<float> data);
// The same for callers whose arrays carry no size (explicit-length C entry
// points): data must have room for the product of the counts.
int put_vara_float_unsized(int file_id, VarNum var, std::span<const int> start, std::span<const int> count,
                           const float* data);
int get_vara_float_unsized(int file_id, VarNum var, std::span<const int> start, std::span<const int> count,
                           float* data);

}  // namespace tonguescan::nc
