// Runs measured on several threads in any order come out in run order; the
// runs that failed or found nothing add no row.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "measures/table_collector.hpp"

namespace tonguescan {
namespace {

MeasuredRun run_at_level(int level, int streamers) {
  MeasuredRun r;
  r.identity.level = level;
  for (int n = 1; n <= streamers; ++n) {
    StreamerRecord s;
    s.number = n;
    r.streamers.push_back(s);
  }
  return r;
}

TEST(StreamerTableCollector, RunOrderWhateverTheThreads) {
  constexpr int runs = 200, threads = 4;
  StreamerTableCollector table;
  table.add(run_at_level(-1, 1), -10.0);  // from before an interruption
  std::vector<std::thread> workers;
  for (int w = 0; w < threads; ++w) {
    // Each worker takes every fourth run, from the end.
    workers.emplace_back([&table, w] {
      for (int i = runs - 1 - w; i >= 0; i -= threads)
        table.measured(static_cast<std::size_t>(i), run_at_level(i, i % 3));
    });
  }
  for (auto& t : workers) t.join();
  // Every fifth run failed in its output step.
  for (int i = 0; i < runs; ++i) table.written(static_cast<std::size_t>(i), i % 5 != 0, 0.5 * i);

  std::vector<int> want_levels{-1};
  std::vector<double> want_times{-10.0};
  for (int i = 0; i < runs; ++i) {
    if (i % 5 != 0 && i % 3 != 0) {
      want_levels.push_back(i);
      want_times.push_back(0.5 * i);
    }
  }
  std::vector<int> levels;
  for (const MeasuredRun& r : table.runs()) levels.push_back(r.identity.level);
  EXPECT_EQ(levels, want_levels);
  EXPECT_EQ(table.times(), want_times);
  EXPECT_EQ(table.runs()[2].streamers.size(), 2u);  // run 2
}

TEST(StreamerTableCollector, AWrittenRunThatWasNeverMeasuredAddsNothing) {
  StreamerTableCollector table;
  table.written(7, true, 1.0);
  table.measured(8, run_at_level(8, 1));
  table.written(8, true, 2.0);
  table.written(8, true, 3.0);  // once only
  ASSERT_EQ(table.runs().size(), 1u);
  EXPECT_EQ(table.times(), std::vector<double>{2.0});
}

}  // namespace
}  // namespace tonguescan
