#pragma once
// Finding a variable of a data file and the lengths of its axes, as the
// readers (getdef, getcdf, getdim) do it. Internal to the library: each
// reader prints its own messages and decides what to close.

#include <array>
#include <string>
#include <string_view>

#include "datafile/detail/nc_ops.hpp"

namespace tonguescan::detail {

// Where a look-up ended, in the order the steps are taken.
enum class VariableLookup {
  ok,
  unreadable,     // the file, one of its dimensions or the variable cannot be inquired
  not_found,      // no variable of that name
  not_float,      // a variable of another type: outside the convention
  too_many_axes,  // a float variable on more than four axes: outside the convention
};

struct VariableShape {
  nc::VarNum var{0};
  bool inquired = false;       // the variable itself could be inquired
  std::string name;            // as stored; set once inquired
  int ndim = -1;               // set once the variable is known to be float (also when > 4)
  std::array<int, 4> sizes{};  // on ok: lengths of axes 1..ndim, x first (for the
                               // unlimited axis the records written so far); 0 beyond
};

// Reads the dimension table (every dimension of the file), looks name up,
// inquires the variable, checks that it is float and on at most four axes,
// and takes its axis lengths from the table. status = 0 on ok, otherwise
// the failing status, 1 for not_float and too_many_axes. Prints nothing,
// leaves the option word alone and closes nothing.
VariableLookup look_up_variable(int file_id, std::string_view name, VariableShape& shape, int& status);

// What a reader prints when its look-up fails: read_failure for unreadable
// and not_float, the others for their own outcome.
struct LookupMessages {
  std::string_view read_failure;
  std::string_view not_found;
  std::string_view too_many_axes;
};

// look_up_variable as a reader uses it: true on ok; otherwise the reader's
// failure path (its message, the option word back to saved_options, then
// the file closed) and false. shape and status as look_up_variable leaves
// them, so the reader can still hand back what was learnt.
bool look_up_or_close(int file_id, std::string_view name, int saved_options, const LookupMessages& messages,
                      VariableShape& shape, int& status);

}  // namespace tonguescan::detail
