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

#include <cstddef>
#include <memory>
#include <vector>

#include "driver/run.hpp"

namespace tonguescan {

struct RunStorageDelete {
  void operator()(Run* run) const noexcept;
};
using WorkerRun = std::unique_ptr<Run, RunStorageDelete>;

// Throws std::bad_alloc when no memory can be had.
WorkerRun make_worker_run();

// Asks the system to back the whole 2 MB pages within [data, data + bytes)
// with huge pages when they are first touched: for buffers of megabytes
// that a worker keeps from run to run. Besides the page faults, a process
// that ends with a gigabyte in small pages spends a tenth of a second
// handing them back. Only a wish; nothing changes where it is not granted.
void prefer_huge_pages(void* data, std::size_t bytes) noexcept;

// `v` sized to n elements (new ones value-initialised); when it must grow,
// its new buffer is one that prefer_huge_pages() has asked for.
template <class T>
void size_for_reuse(std::vector<T>& v, std::size_t n) {
  if (v.capacity() < n) {
    std::vector<T> grown;
    grown.reserve(n);
    prefer_huge_pages(grown.data(), n * sizeof(T));
    grown.assign(v.begin(), v.end());
    v.swap(grown);
  }
  v.resize(n);
}

}  // namespace tonguescan
