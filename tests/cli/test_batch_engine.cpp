// The run engine's groups: runs that share their input go to one worker,
// one after the other, and still come out in run order.
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "batch/batch_engine.hpp"

namespace tonguescan::batch {
namespace {

struct Case {
  std::size_t count, first, group, window;
  int jobs;
  std::size_t effective_group;  // the group the window leaves room for
};

TEST(BatchEngine, GroupsGoToOneWorkerInOrderAndComeOutInRunOrder) {
  const Case cases[] = {
      {11, 3, 3, 4, 4, 3},  // a group cut at the first index, a short last group
      {40, 0, 2, 0, 8, 2},  // the climatology's hemispheres, the default window
      {9, 0, 5, 2, 3, 2},   // a window smaller than the group: groups of the window
      {7, 0, 1, 0, 3, 1},   // no groups
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "count " << c.count << " first " << c.first << " group " << c.group << " window "
                                    << c.window);
    std::mutex m;
    std::map<std::size_t, std::thread::id> worker_of;
    std::map<std::thread::id, std::vector<std::size_t>> done_by;
    const DetectFunction detect = [&](std::size_t index, tonguescan::Run&, RunOutcome& outcome) {
      // Later indices finish sooner, so that the writer must put them back
      // in order.
      std::this_thread::sleep_for(std::chrono::microseconds(50 * ((c.count - index) % 4)));
      std::lock_guard lock(m);
      worker_of[index] = std::this_thread::get_id();
      done_by[std::this_thread::get_id()].push_back(index);
      outcome.streamers = static_cast<int>(index);
    };
    BatchOptions options;
    options.jobs = c.jobs;
    options.first = c.first;
    options.group = c.group;
    options.window = c.window;
    std::vector<std::size_t> written;
    options.write = [&](RunOutcome& o) {
      written.push_back(static_cast<std::size_t>(o.streamers));
      return 0;
    };
    const BatchTotals totals = run_batch(c.count, detect, options, {});
    EXPECT_EQ(totals.runs, c.count - c.first);
    std::vector<std::size_t> want;
    for (std::size_t i = c.first; i < c.count; ++i) want.push_back(i);
    EXPECT_EQ(written, want);
    // Each group on one worker; the worker takes a group's runs in order,
    // with no run of another group between them.
    for (std::size_t i = c.first; i + 1 < c.count; ++i) {
      if ((i + 1) % c.effective_group != 0) {
        EXPECT_EQ(worker_of[i], worker_of[i + 1]) << "runs " << i << ", " << i + 1;
      }
    }
    for (const auto& [worker, indices] : done_by) {
      for (std::size_t k = 0; k + 1 < indices.size(); ++k) {
        if ((indices[k] + 1) % c.effective_group != 0 && indices[k] + 1 < c.count) {
          EXPECT_EQ(indices[k + 1], indices[k] + 1);
        }
      }
    }
  }
}

}  // namespace
}  // namespace tonguescan::batch
