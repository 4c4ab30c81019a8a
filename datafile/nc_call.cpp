/*
 * Passes netCDF operations through one gate: an installed injector may supply a failing status,
 * otherwise the dependency is called, and a failure is then printed, made fatal or simply returned
 * as the option word says. call does all of this, call_quiet leaves out the option word, and
 * refuse applies only the option word to a status the caller already has. The option word and the
 * injector are process-wide and unlocked.
 */
#include "datafile/detail/nc_call.hpp"
#include "datafile/testing/failure_injector.hpp"

#include <netcdf.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>

#include "datafile/process_end.hpp"

namespace tonguescan::nc {

namespace {

// The dependency's own default for its option word: print and end.
int option_word = fatal | verbose;

// Built on first use, so it exists even if needed during static initialisation. It starts empty,
// which tests as false, and is returned by reference so that the scoped class can swap it.
FailureInjector& injector() {
  static FailureInjector current;
  return current;
}

// A diagnostic is one line: control characters in a caller's path or name
// must not break it up.
std::string printable(std::string_view text) {
  // The cast keeps bytes above 127, such as UTF-8 text, from comparing as negative where char is
  // signed and turning into '?'. A newline in "a\nb" gives "a?b".
  std::string out;
  out.reserve(text.size());
  for (char c : text) out.push_back(static_cast<unsigned char>(c) < 32 || c == 127 ? '?' : c);
  return out;
}

int apply_options(Op op, std::string_view subject, int status) {
  if (status == NC_NOERR) return status;
  // The two bits are tested separately: 3 prints and then ends, 2 prints and returns, 1 ends
  // without this line, 0 only returns.
  if ((option_word & verbose) != 0) {
    std::string line = "netCDF: " + std::string(op_name(op));
    if (!subject.empty()) line += " \"" + printable(subject) + "\"";
    line += ": ";
    line += nc_strerror(status);
    line += '\n';
    std::fflush(stdout);
    std::fputs(line.c_str(), stderr);
    std::fflush(stderr);
  }
  if ((option_word & fatal) != 0) {
    std::string what = " netCDF: " + std::string(op_name(op));
    if (!subject.empty()) what += " \"" + printable(subject) + "\"";
    // Never returns: it exits or, under a run failure policy, throws. Code after a failed call,
    // such as a caller restoring the option word, is then skipped.
    end_process(2, what + ": " + nc_strerror(status));
  }
  return status;
}

}  // namespace

int get_options() { return option_word; }

void set_options(int options) { option_word = options; }

std::string_view op_name(Op op) {
  switch (op) {
    case Op::create: return "nc_create";
    case Op::open: return "nc_open";
    case Op::close: return "nc_close";
    case Op::redef: return "nc_redef";
    case Op::enddef: return "nc_enddef";
    case Op::sync: return "nc_sync";
    case Op::set_fill: return "nc_set_fill";
    case Op::inq: return "nc_inq";
    case Op::inq_dim: return "nc_inq_dim";
    case Op::inq_dimid: return "nc_inq_dimid";
    case Op::def_dim: return "nc_def_dim";
    case Op::inq_varid: return "nc_inq_varid";
    case Op::inq_var: return "nc_inq_var";
    case Op::def_var: return "nc_def_var";
    case Op::put_att: return "nc_put_att";
    case Op::get_att: return "nc_get_att";
    case Op::put_var1: return "nc_put_var1";
    case Op::get_var1: return "nc_get_var1";
    case Op::put_vara: return "nc_put_vara";
    case Op::get_vara: return "nc_get_vara";
    case Op::inq_att: return "nc_inq_att";
    case Op::copy_att: return "nc_copy_att";
    case Op::def_var_chunking: return "nc_def_var_chunking";
    case Op::def_var_deflate: return "nc_def_var_deflate";
    case Op::def_var_fill: return "nc_def_var_fill";
    case Op::set_chunk_cache: return "nc_set_var_chunk_cache";
    case Op::put_var: return "nc_put_var";
    case Op::get_var: return "nc_get_var";
    case Op::write_chunk: return "H5Dwrite_chunk";
  }
  return "nc_?";
}

int call(Op op, std::string_view subject, const std::function<int()>& dependency_call) {
  int status = NC_NOERR;
  // A nonzero injected status skips the dependency, so the file is not touched, yet the failure is
  // handled like a real one.
  if (const FailureInjector& inject = injector()) status = inject(op, subject);
  if (status == NC_NOERR) status = dependency_call();
  return apply_options(op, subject, status);
}

bool injector_installed() { return static_cast<bool>(injector()); }

// Even with the option word at 3 a failure here prints nothing and ends nothing; the caller must
// check the status.
int call_quiet(Op op, std::string_view subject, const std::function<int()>& dependency_call) {
  int status = NC_NOERR;
  if (const FailureInjector& inject = injector()) status = inject(op, subject);
  if (status == NC_NOERR) status = dependency_call();
  return status;
}

int refuse(Op op, std::string_view subject, int status) { return apply_options(op, subject, status); }

// The previous injector is kept and put back by the destructor, so scopes may nest if they end in
// reverse order.
ScopedFailureInjector::ScopedFailureInjector(FailureInjector next)
    : previous_(std::exchange(injector(), std::move(next))) {}

ScopedFailureInjector::~ScopedFailureInjector() { injector() = std::move(previous_); }

}  // namespace tonguescan::nc
