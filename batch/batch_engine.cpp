#include "batch/batch_engine.hpp"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

#include "datafile/process_end.hpp"
#include "driver/errors.hpp"
#include "driver/run_storage.hpp"

namespace tonguescan::batch {

namespace {

class OrderedSlots {
 public:
  OrderedSlots(std::size_t first, std::size_t count, std::size_t window, std::size_t group)
      : next_claim_(first),
        next_write_(first),
        count_(count),
        group_(std::clamp<std::size_t>(group, 1, window)),
        slots_(window) {}

  // Next indices [first, end) for a worker: the rest of the group of the
  // next index, waiting while its last one would run too far ahead of the
  // writer (the window holds a whole group, so this ends); nothing when all
  // are claimed or the batch stops.
  std::optional<std::pair<std::size_t, std::size_t>> claim() {
    std::unique_lock lock(mutex_);
    const auto end_of_group = [&] { return std::min(count_, (next_claim_ / group_ + 1) * group_); };
    space_.wait(lock,
                [&] { return stopping_ || next_claim_ >= count_ || end_of_group() <= next_write_ + slots_.size(); });
    if (stopping_ || next_claim_ >= count_) return std::nullopt;
    const std::size_t first = next_claim_;
    next_claim_ = end_of_group();
    return std::pair{first, next_claim_};
  }

  void finish(std::size_t index, std::unique_ptr<RunOutcome> outcome) {
    {
      std::lock_guard lock(mutex_);
      slots_[index % slots_.size()] = std::move(outcome);
    }
    ready_.notify_all();
  }

  // The outcome of the next index in order, waiting for it.
  std::unique_ptr<RunOutcome> take(std::size_t index) {
    std::unique_lock lock(mutex_);
    auto& slot = slots_[index % slots_.size()];
    ready_.wait(lock, [&] { return slot != nullptr; });
    return std::move(slot);
  }

  void written(std::size_t index) {
    {
      std::lock_guard lock(mutex_);
      next_write_ = index + 1;
    }
    space_.notify_all();
  }

  void stop() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    space_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable space_, ready_;
  std::size_t next_claim_, next_write_;
  const std::size_t count_, group_;
  bool stopping_ = false;
  std::vector<std::unique_ptr<RunOutcome>> slots_;
};

void failed_by_exception(RunOutcome& outcome, const char* what) {
  outcome.status = exit_output;
  outcome.failure_line = std::string(" tonguescan: ") + what;
  outcome.messages += outcome.failure_line + "\n";
}

// The threads of a batch allocate buffers of megabytes for every run and
// free them at its end. glibc's allocator serves a buffer above its mmap
// threshold with a fresh mapping, and hands the top of a heap that is freed
// beyond its trim threshold back to the system; both thresholds rise only
// as such buffers are freed (to at most 32 MB and twice that), one arena at
// a time, so that with many workers every run faulted fresh pages in again
// (some 250,000 page faults in 1152 runs of a 1440 x 721 field with 14
// workers, against 10,000 for one worker, and 10 % more CPU than as many
// one-job processes). Set once, to the ceilings that glibc's own rule
// reaches: the buffers of a run are then reused by the next run of the
// same worker.
void keep_run_buffers_mapped() {
#if defined(__GLIBC__)
  static std::once_flag once;
  std::call_once(once, [] {
    constexpr int mmap_threshold = 32 << 20;  // glibc's DEFAULT_MMAP_THRESHOLD_MAX on 64-bit systems
    mallopt(M_MMAP_THRESHOLD, mmap_threshold);
    mallopt(M_TRIM_THRESHOLD, 2 * mmap_threshold);
  });
#endif
}

}  // namespace

BatchTotals run_batch(std::size_t count, const DetectFunction& detect, const BatchOptions& options,
                      const std::vector<OrderedHook*>& hooks) {
  BatchTotals totals;
  if (options.first >= count) {
    if (options.progress) options.progress(count, true);
    return totals;
  }
  // A worker holds a whole Run (about 40 MB): never more of them than runs.
  const int jobs = static_cast<int>(
      std::min<std::size_t>(static_cast<std::size_t>(std::max(1, options.jobs)), count - options.first));
  const std::size_t window = options.window != 0 ? options.window : 32 * static_cast<std::size_t>(jobs);
  OrderedSlots slots(options.first, count, window, options.group);
  if (jobs > 1) keep_run_buffers_mapped();

  auto worker = [&] {
    const WorkerRun run = make_worker_run();
    while (auto claimed = slots.claim()) {
      for (std::size_t index = claimed->first; index < claimed->second; ++index) {
        auto outcome = std::make_unique<RunOutcome>();
        try {
          detect(index, *run, *outcome);
        } catch (const std::exception& e) {
          failed_by_exception(*outcome, e.what());
        } catch (...) {
          failed_by_exception(*outcome, "unknown failure");
        }
        slots.finish(index, std::move(outcome));
      }
    }
  };
  std::vector<std::thread> threads;
  threads.reserve(static_cast<std::size_t>(jobs));
  for (int k = 0; k < jobs; ++k) threads.emplace_back(worker);

  try {
    for (std::size_t index = options.first; index < count; ++index) {
      if (options.stop != nullptr && options.stop->load() != 0) {
        totals.stopped = true;
        break;
      }
      std::unique_ptr<RunOutcome> outcome = slots.take(index);
      for (OrderedHook* hook : hooks) hook->before_run(index, *outcome);
      int status;
      try {
        ScopedRunFailurePolicy policy;
        status = options.write ? options.write(*outcome) : write_run_output(*outcome);
      } catch (const std::exception& e) {
        const std::string line = std::string(" tonguescan: ") + e.what();
        std::printf("%s\n", line.c_str());
        std::fflush(stdout);
        outcome->status = status = exit_output;
        outcome->failure_line = line;
      }
      ++totals.runs;
      if (status != 0) {
        ++totals.failed;
        totals.worst_status = std::max(totals.worst_status, status);
      }
      totals.streamers += outcome->streamers;
      totals.cells_marked += outcome->cells_marked;
      const RunRecord record{index, status, *outcome};
      for (OrderedHook* hook : hooks) hook->after_run(record);
      slots.written(index);
      if (options.progress) options.progress(index + 1, false);
    }
  } catch (...) {
    slots.stop();
    for (auto& t : threads) t.join();
    throw;
  }
  if (totals.stopped) slots.stop();
  for (auto& t : threads) t.join();
  std::fflush(stdout);
  if (options.progress) options.progress(options.first + totals.runs, true);
  return totals;
}

}  // namespace tonguescan::batch
