#pragma once
// The one wrapper through which every netCDF call of the data-file library
// goes, and the process-wide error-handling option word that it applies.
//
// The option word itself is public: see datafile/options.hpp.
//
// Library code never calls nc_* directly: it uses the typed operations of
// nc_ops.hpp, each of which is exactly one nc::call. Tests can replace the
// outcome of chosen calls through a failure injector (test-only:
// datafile/testing/failure_injector.hpp).
//
// Not thread-safe: the option word and the injector are process-wide.

#include <functional>
#include <string_view>

#include "datafile/options.hpp"

namespace tonguescan::nc {

// The operations of the dependency, one per kind of call; used in the
// diagnostic line and by failure injectors to pick calls.
enum class Op {
  create,     // nc_create
  open,       // nc_open
  close,      // nc_close
  redef,      // nc_redef
  enddef,     // nc_enddef
  sync,       // nc_sync
  set_fill,   // nc_set_fill
  inq,        // nc_inq (file inquiry)
  inq_dim,    // nc_inq_dim (name and length of one dimension)
  inq_dimid,  // nc_inq_dimid (dimension by name)
  def_dim,    // nc_def_dim
  inq_varid,  // nc_inq_varid (variable by name)
  inq_var,    // nc_inq_var (name, type, dimensions of one variable)
  def_var,    // nc_def_var
  put_att,    // nc_put_att_*
  get_att,    // nc_inq_att + nc_get_att_*
  put_var1,   // nc_put_var1_*
  get_var1,   // nc_get_var1_*
  put_vara,   // nc_put_vara_*
  get_vara,   // nc_get_vara_*
  // The calls of netCDF-4 files (cf_file.hpp) besides the above.
  inq_att,           // nc_inq_att, nc_inq_attname
  copy_att,          // nc_copy_att
  def_var_chunking,  // nc_def_var_chunking
  def_var_deflate,   // nc_def_var_deflate
  def_var_fill,      // nc_def_var_fill
  set_chunk_cache,   // nc_set_var_chunk_cache
  put_var,           // nc_put_var_* (a whole variable)
  get_var,           // nc_get_var_* (a whole variable)
  // Whole chunks handed to HDF5 beneath netCDF, already filtered
  // (datafile/chunks/direct_chunks.hpp).
  write_chunk,  // H5Dwrite_chunk
};

// Name of the operation as printed in diagnostics ("nc_create", ...).
std::string_view op_name(Op op);

// Runs one dependency call: asks the injector (if any) first, makes the call
// unless the injector returned a non-zero status, then applies the option
// word to a non-zero status. Returns the status (0 = success). `subject`
// names what the call is about (a path, a variable or attribute name) and
// only appears in the diagnostic.
int call(Op op, std::string_view subject, const std::function<int()>& dependency_call);

// Whether a failure injector is installed: callers that name the subject of
// a call only for the injector's sake (a variable by its id) skip the work
// without one.
bool injector_installed();

// The same for callers that report a failure themselves (the CF files of
// cf_file.hpp): the injector is asked, the option word is not applied.
int call_quiet(Op op, std::string_view subject, const std::function<int()>& dependency_call);

// For an operation that the library refuses to hand to the dependency
// because its arguments cannot be expressed safely (negative count, array
// too short, ...): treated exactly like a failed call returning `status`
// (non-zero), including the option word. Returns `status`.
int refuse(Op op, std::string_view subject, int status);

}  // namespace tonguescan::nc
