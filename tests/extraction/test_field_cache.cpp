// The climatology's field cache: the runs of one field share one read, the
// buffers go round, and a failed read reaches every run that waits for it.
#include "climatology/field_cache.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "extraction/field_error.hpp"
#include "support/scratch_dir.hpp"

namespace tonguescan::climatology {
namespace {

using tonguescan::testing::ScratchDir;

std::string two_step_file(const ScratchDir& dir) {
  dir.write("f.cdl",
            "netcdf f {\ndimensions:\n lon = 4 ; lat = 3 ; time = UNLIMITED ;\nvariables:\n"
            " double lon(lon) ; lon:units = \"degrees_east\" ;\n"
            " double lat(lat) ; lat:units = \"degrees_north\" ;\n"
            " double time(time) ; time:units = \"hours since 2000-01-01\" ;\n"
            " float pv(time, lat, lon) ;\n"
            "data:\n lon = 0, 90, 180, 270 ; lat = -45, 0, 45 ; time = 0, 6 ;\n"
            " pv = 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12,\n 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32 ;\n}\n");
  const std::string path = (dir / "f.nc").string();
  std::string out;
  if (tonguescan::testing::run_command("ncgen -k 3 -o '" + path + "' '" + (dir / "f.cdl").string() + "' 2>&1", &out) !=
      0)
    ADD_FAILURE() << "ncgen: " << out;
  return path;
}

TEST(FieldCache, TheRunsOfOneFieldShareOneReadAndTheBuffersGoRound) {
  ScratchDir dir;
  extraction::FieldReader reader(two_step_file(dir), "pv");
  FieldCache cache(reader);
  const double* first_buffer = nullptr;
  const double* second_buffer = nullptr;
  {
    const FieldCache::Lease a = cache.get(0, 0, 2);
    const FieldCache::Lease b = cache.get(0, 0, 2);
    EXPECT_EQ(&a.field(), &b.field());
    EXPECT_EQ(a.field().at(1, 0), 2.0);
    first_buffer = a.field().values.data();
    // A third run of the same step is a new read: the two uses are taken.
    const FieldCache::Lease c = cache.get(0, 0, 1);
    EXPECT_NE(&c.field(), &a.field());
    EXPECT_EQ(c.field().at(3, 2), 12.0);
    second_buffer = c.field().values.data();
  }
  // The next field is read into a pooled buffer: no new allocation.
  const FieldCache::Lease d = cache.get(1, 0, 2);
  EXPECT_EQ(d.field().at(0, 0), 21.0);
  const double* next = d.field().values.data();
  EXPECT_TRUE(next == first_buffer || next == second_buffer);
}

TEST(FieldCache, OneUseAtATimeReadsEachRunAfresh) {
  ScratchDir dir;
  extraction::FieldReader reader(two_step_file(dir), "pv");
  FieldCache cache(reader);
  for (int round = 0; round < 3; ++round) {
    const FieldCache::Lease a = cache.get(static_cast<std::size_t>(round % 2), 0, 1);
    EXPECT_EQ(a.field().at(0, 0), round % 2 == 0 ? 1.0 : 21.0);
  }
}

TEST(FieldCache, AFailedReadReachesEveryRunOfTheField) {
  ScratchDir dir;
  extraction::FieldReader reader(two_step_file(dir), "pv");
  FieldCache cache(reader);
  std::atomic<int> failures{0};
  std::thread other([&] {
    try {
      cache.get(5, 0, 2);
    } catch (const extraction::FieldError&) {
      ++failures;
    }
  });
  try {
    cache.get(5, 0, 2);
  } catch (const extraction::FieldError&) {
    ++failures;
  }
  other.join();
  EXPECT_EQ(failures, 2);
  // The failed field is let go: the cache goes on with the next one.
  EXPECT_EQ(cache.get(1, 0, 1).field().at(0, 0), 21.0);
}

}  // namespace
}  // namespace tonguescan::climatology
