#pragma once
// A Run for a thread that makes many runs (a batch's worker): the same
// object as std::make_unique<Run>() (value-initialised, so zero), held in
// memory that the system may back with huge pages.
//
// A Run's capacity is about 40 MB, and its zeroing touches every page of
// it. Touched in 4 kB pages that is some ten thousand page faults per Run,
// and the threads of one process take their page faults largely one at a
// time (they share one address space): with 14 workers the faults of their
// Runs alone cost more than a second of CPU, which separate processes do
// not pay. In 2 MB pages it is some twenty faults.

#include <memory>

#include "driver/run.hpp"

namespace tonguescan {

struct RunStorageDelete {
  void operator()(Run* run) const noexcept;
};
using WorkerRun = std::unique_ptr<Run, RunStorageDelete>;

// Throws std::bad_alloc when no memory can be had.
WorkerRun make_worker_run();

}  // namespace tonguescan
