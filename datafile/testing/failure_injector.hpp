#pragma once
// Test seam of the data-file library: makes chosen netCDF calls fail
// without reaching netCDF. For tests only; not installed.

#include <functional>
#include <string_view>

#include "datafile/detail/nc_call.hpp"

namespace tonguescan::nc {

// Asked before every call; returning a non-zero status makes that call fail
// with it without reaching the dependency, returning 0 lets the call through.
using FailureInjector = std::function<int(Op op, std::string_view subject)>;

// Installs an injector for the lifetime of the object (the previous one is
// restored afterwards).
class ScopedFailureInjector {
 public:
  explicit ScopedFailureInjector(FailureInjector injector);
  ~ScopedFailureInjector();
  ScopedFailureInjector(const ScopedFailureInjector&) = delete;
  ScopedFailureInjector& operator=(const ScopedFailureInjector&) = delete;

 private:
  FailureInjector previous_;
};

}  // namespace tonguescan::nc
