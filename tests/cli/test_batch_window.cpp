// The run engine's window: runs made in memory, no files.
#include "batch/batch_engine.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

namespace tonguescan::batch {
namespace {

// The writer's view: each outcome arrives in run order and is its own.
class Order : public OrderedHook {
 public:
  void after_run(const RunRecord& r) override {
    seen.push_back({r.index, r.outcome.streamers});
    written.store(static_cast<long>(r.index));
  }
  std::vector<std::pair<std::size_t, int>> seen;
  std::atomic<long> written{-1};
};

// A worker never starts a run `window` or more runs ahead of the writer:
// the slot it would fill is that of a run not yet written, whose outcome it
// would replace. Run 0 is held until a run that far ahead starts (which
// only an engine that lets it may do) or a short while has passed; runs
// 1 .. window-1 may start meanwhile. A run started too far ahead stops the
// batch, which would otherwise wait for ever for the outcome it replaced.
TEST(BatchWindow, NoRunStartsAWindowAheadOfTheWriter) {
  struct Case {
    int jobs;
    std::size_t window;
  };
  for (const Case c : {Case{2, 1}, Case{4, 3}, Case{3, 1}}) {
    SCOPED_TRACE(::testing::Message() << c.jobs << " jobs, window " << c.window);
    const std::size_t count = 4 * c.window + 3;
    Order order;
    std::mutex m;
    std::condition_variable started;
    std::size_t furthest = 0;
    std::vector<std::size_t> too_far;
    std::atomic<int> stop{0};
    BatchOptions options;
    options.stop = &stop;
    options.jobs = c.jobs;
    options.window = c.window;
    options.write = [](RunOutcome&) { return 0; };
    const DetectFunction detect = [&](std::size_t index, tonguescan::Run&, RunOutcome& outcome) {
      outcome.streamers = static_cast<int>(index);
      std::unique_lock lock(m);
      // The writer's next run is written + 1; a claim must stay below that
      // plus the window.
      if (static_cast<long>(index) >= order.written.load() + 1 + static_cast<long>(c.window)) {
        too_far.push_back(index);
        stop.store(1);
      }
      furthest = std::max(furthest, index);
      started.notify_all();
      if (index == 0) started.wait_for(lock, std::chrono::milliseconds(300), [&] { return furthest >= c.window; });
    };
    const BatchTotals totals = run_batch(count, detect, options, {&order});
    EXPECT_EQ(totals.runs, count);
    EXPECT_EQ(too_far, std::vector<std::size_t>{});
    ASSERT_EQ(order.seen.size(), count);
    for (std::size_t k = 0; k < count; ++k) {
      EXPECT_EQ(order.seen[k].first, k);
      EXPECT_EQ(order.seen[k].second, static_cast<int>(k)) << "run " << k << " written with another run's outcome";
    }
  }
}

}  // namespace
}  // namespace tonguescan::batch
