// A worker's Run is the object std::make_unique<Run>() makes: every byte
// zero at the start (a first run may meet what a static Run of the
// programs holds), and one worker's Run is not another's.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "driver/run_storage.hpp"

namespace tonguescan {
namespace {

bool all_zero(const void* p, std::size_t n) {
  const auto* bytes = static_cast<const unsigned char*>(p);
  return std::all_of(bytes, bytes + n, [](unsigned char b) { return b == 0; });
}

TEST(WorkerRun, StartsAsZeroAsAValueInitialisedRun) {
  // The second one may reuse the memory of the first: it must be zero again.
  for (int round = 0; round < 2; ++round) {
    WorkerRun run = make_worker_run();
    ASSERT_NE(run, nullptr);
    EXPECT_TRUE(all_zero(run->contour.x.data(), sizeof run->contour.x));
    EXPECT_TRUE(all_zero(run->contour.label.data(), sizeof run->contour.label));
    EXPECT_TRUE(all_zero(run->str2.data(), sizeof run->str2));
    EXPECT_TRUE(all_zero(run->unit_z.data(), sizeof run->unit_z));
    // Dirty it as a run would, to the end of its capacity.
    std::fill(run->contour.x.begin(), run->contour.x.end(), 1.5f);
    std::fill(run->str2.begin(), run->str2.end(), 7.0f);
    run->contour.label.back() = 3;
  }
}

TEST(WorkerRun, RunsOfTwoWorkersAreApart) {
  WorkerRun a = make_worker_run(), b = make_worker_run();
  const auto* pa = reinterpret_cast<const unsigned char*>(a.get());
  const auto* pb = reinterpret_cast<const unsigned char*>(b.get());
  EXPECT_TRUE(pa + sizeof(tonguescan::Run) <= pb || pb + sizeof(tonguescan::Run) <= pa);
  std::fill(a->str2.begin(), a->str2.end(), 2.0f);
  EXPECT_TRUE(all_zero(b->str2.data(), sizeof b->str2));
}

}  // namespace
}  // namespace tonguescan
