#include "datafile/process_end.hpp"

#include <netcdf.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>

namespace tonguescan {

namespace {

// Per thread: worker threads of one process never see each other's policy.
thread_local bool throw_instead = false;
thread_local std::vector<int> open_in_scope;

}  // namespace

RunFailure::RunFailure(int status, std::string line)
    : std::runtime_error("run failed with status " + std::to_string(status)), status_(status), line_(std::move(line)) {}

[[noreturn]] void end_process(int status, std::string_view line) {
  if (throw_instead) throw RunFailure(status, std::string(line));
  std::fflush(stdout);
  std::exit(status);
}

bool run_failure_policy_active() { return throw_instead; }

ScopedRunFailurePolicy::ScopedRunFailurePolicy()
    : previous_(std::exchange(throw_instead, true)), outer_open_(std::exchange(open_in_scope, {})) {}

ScopedRunFailurePolicy::~ScopedRunFailurePolicy() {
  // Straight to the dependency: the close of a file abandoned by a failed
  // step must neither print nor end anything.
  for (int id : open_in_scope) nc_close(id);
  open_in_scope = std::move(outer_open_);
  throw_instead = previous_;
}

namespace detail {

void note_opened(int file_id) {
  if (throw_instead) open_in_scope.push_back(file_id);
}

void note_closed(int file_id) {
  auto it = std::find(open_in_scope.begin(), open_in_scope.end(), file_id);
  if (it != open_in_scope.end()) open_in_scope.erase(it);
}

}  // namespace detail

}  // namespace tonguescan
