#include "driver/run_storage.hpp"

#include <sys/mman.h>

#include <cstdint>
#include <new>

namespace tonguescan {
namespace {

constexpr std::size_t huge_page = std::size_t{2} << 20;  // the x86-64 and arm64 size of a transparent huge page

// Whole huge pages, with room to start the Run on a huge-page boundary.
constexpr std::size_t mapped_size = (sizeof(Run) + 2 * huge_page - 1) / huge_page * huge_page;

}  // namespace

WorkerRun make_worker_run() {
  void* base = mmap(nullptr, mapped_size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (base == MAP_FAILED) throw std::bad_alloc();
  const auto at = reinterpret_cast<std::uintptr_t>(base);
  auto* start = reinterpret_cast<unsigned char*>((at + huge_page - 1) / huge_page * huge_page);
  // Only a wish: where the system has no huge pages for it (or none at
  // all), the Run is in ordinary pages, and nothing else changes.
  madvise(start, mapped_size - static_cast<std::size_t>(start - static_cast<unsigned char*>(base)), MADV_HUGEPAGE);
  // The mapping's start is kept just before the Run, in the bytes that the
  // alignment leaves (a whole huge page when the mapping was aligned
  // already), for the munmap.
  if (start == base) start += huge_page;
  reinterpret_cast<void**>(start)[-1] = base;
  try {
    return WorkerRun(new (start) Run());
  } catch (...) {
    munmap(base, mapped_size);
    throw;
  }
}

void prefer_huge_pages(void* data, std::size_t bytes) noexcept {
  const auto first = (reinterpret_cast<std::uintptr_t>(data) + huge_page - 1) / huge_page * huge_page;
  const auto last = (reinterpret_cast<std::uintptr_t>(data) + bytes) / huge_page * huge_page;
  if (data != nullptr && last > first) madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
}

void RunStorageDelete::operator()(Run* run) const noexcept {
  if (run == nullptr) return;
  void* base = reinterpret_cast<void**>(run)[-1];
  run->~Run();
  munmap(base, mapped_size);
}

}  // namespace tonguescan
