// The CF handle of the data-file library: what it writes as ncdump shows
// it, a close that reports once and leaves no handle behind, and calls whose
// arguments the dependency would misread refused before they reach it.
#include <gtest/gtest.h>

#include <netcdf.h>

#include <cerrno>
#include <string>
#include <vector>

#include "datafile/cf_file.hpp"
#include "datafile/testing/failure_injector.hpp"
#include "support/scratch_dir.hpp"

namespace tonguescan::testing {
namespace {

// Drives cf::File through a whole life of a file and compares the result with an independent
// reader. The first test defines dimensions, variables and attributes, ends the definitions,
// writes data and closes, in that order, then checks the text from dump() and reads the values
// back through a second handle. The other two install a failure injector to count or fail the
// calls that reach the netCDF library. dump() merges standard error into its result and returns a
// failure as text, so a missing or failing ncdump shows up in the assertion message.
std::string dump(const std::string& path, const char* flags) {
  std::string out;
  if (run_command(std::string("ncdump ") + flags + " '" + path + "' 2>&1", &out) != 0) return "ncdump failed: " + out;
  return out;
}

TEST(CfFile, WritesWhatNcdumpReadsBack) {
  ScratchDir dir;
  const std::string path = (dir / "a.nc").string();
  {
    cf::File f;
    ASSERT_EQ(cf::File::create(path, f), 0);
    int dt, dx, v, s;
    ASSERT_EQ(f.def_dim("time", cf::unlimited, dt), 0);
    ASSERT_EQ(f.def_dim("x", 3, dx), 0);
    const int dims[2] = {dt, dx};
    // One time step of three x values per chunk, which the dump must show as 1, 3.
    const std::size_t chunks[2] = {1, 3};
    ASSERT_EQ(f.def_var("v", cf::Type::int16, dims, v), 0);
    ASSERT_EQ(f.def_chunking(v, chunks), 0);
    // The flag turns shuffling on and the number is the deflate level; the dump shows the two
    // separately.
    ASSERT_EQ(f.def_deflate(v, true, 1), 0);
    ASSERT_EQ(f.def_fill<std::int16_t>(v, -1), 0);
    ASSERT_EQ(f.put_att_text(v, "units", "1"), 0);
    ASSERT_EQ(f.put_att<float>(cf::global, "threshold", 2.0f), 0);
    const int sdims[1] = {dx};
    ASSERT_EQ(f.def_var("s", cf::Type::string, sdims, s), 0);
    ASSERT_EQ(f.enddef(), 0);
    const std::vector<std::int16_t> values{1, 2, 3, 4, 5, 6};
    // The unlimited dimension is empty until this write extends it to 2 steps. The block of 2 x 3
    // takes all 6 values with x varying fastest, so 4 lands at time 1, x 0.
    const std::size_t start[2] = {0, 0}, count[2] = {2, 3};
    ASSERT_EQ(f.put_vara<std::int16_t>(v, start, count, values), 0);
    const std::vector<std::string> names{"nh", "sh", "all"};
    const std::size_t sstart[1] = {0}, scount[1] = {3};
    ASSERT_EQ(f.put_vara_strings(s, sstart, scount, names), 0);
    // Closed before the dump, because ncdump is another process and must find the finished file on
    // disk.
    ASSERT_EQ(f.close(), 0);
  }
  // The -s flag makes ncdump print storage properties such as chunk sizes and deflate level, which
  // it otherwise omits.
  const std::string text = dump(path, "-s");
  for (const char* expected :
       {"short v(time, x) ;", "v:_FillValue = -1s ;", "v:units = \"1\" ;", "v:_ChunkSizes = 1, 3 ;",
        "v:_DeflateLevel = 1 ;", "v:_Shuffle = \"true\" ;", ":threshold = 2.f ;", "string s(x) ;",
        "v =\n  1, 2, 3,\n  4, 5, 6 ;", "s = \"nh\", \"sh\", \"all\" ;"})
    EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n" << text;

  cf::File f;
  ASSERT_EQ(cf::File::open(path, false, f), 0);
  int v;
  ASSERT_EQ(f.find_var("v", v), 0);
  cf::VarInfo info;
  ASSERT_EQ(f.var_info(v, info), 0);
  EXPECT_EQ(info.type, cf::Type::int16);
  EXPECT_EQ(info.dims.size(), 2u);
  bool chunked = false;
  std::vector<std::size_t> chunks;
  ASSERT_EQ(f.var_chunking(v, chunked, chunks), 0);
  EXPECT_TRUE(chunked);
  EXPECT_EQ(chunks, (std::vector<std::size_t>{1, 3}));
  // The buffer is sized before the call: the read fills the caller's storage and does not grow it.
  std::vector<std::int16_t> back(6);
  ASSERT_EQ(f.get_var<std::int16_t>(v, back), 0);
  EXPECT_EQ(back, (std::vector<std::int16_t>{1, 2, 3, 4, 5, 6}));
  std::string units;
  ASSERT_EQ(f.get_att_text(v, "units", units), 0);
  EXPECT_EQ(units, "1");
  float threshold[1] = {0.0f};
  ASSERT_EQ(f.get_att<float>(cf::global, "threshold", threshold), 0);
  EXPECT_EQ(threshold[0], 2.0f);
}

TEST(CfFile, AFailedCloseReportsOnceAndLeavesNoHandleBehind) {
  ScratchDir dir;
  const std::string path = (dir / "a.nc").string();
  int closes = 0;
  {
    // Declared before f, so it is destroyed after it and still sees a close made by f's
    // destructor. Returning 0 lets the other operations proceed, while ENOSPC becomes the status
    // of the close.
    nc::ScopedFailureInjector inject([&](nc::Op op, std::string_view subject) {
      if (op != nc::Op::close) return 0;
      ++closes;
      EXPECT_EQ(subject, path);
      return ENOSPC;
    });
    cf::File f;
    ASSERT_EQ(cf::File::create(path, f), 0);
    EXPECT_EQ(f.close(), ENOSPC);
    // A failed close still gives up the handle, so there is nothing left to retry.
    EXPECT_FALSE(f.is_open());
    EXPECT_TRUE(cf::a_close_failed());
    // Neither a second close nor the destructor reaches the dependency.
    EXPECT_EQ(f.close(), NC_EBADID);
  }
  // Counted after the block, when the destructor of f has run too.
  EXPECT_EQ(closes, 1);
  cf::File moved_from, target;
  ASSERT_EQ(cf::File::create((dir / "b.nc").string(), moved_from), 0);
  // A move hands the open file over: the source must no longer count as open, or both objects
  // would close the same file.
  target = std::move(moved_from);
  EXPECT_FALSE(moved_from.is_open());
  EXPECT_TRUE(target.is_open());
}

// Arguments that the dependency would misread: refused with a status, and
// nothing reaches it (the injector sees no call).
TEST(CfFile, RefusesWhatTheDependencyWouldMisread) {
  ScratchDir dir;
  cf::File f;
  ASSERT_EQ(cf::File::create((dir / "a.nc").string(), f), 0);
  int dx, v;
  ASSERT_EQ(f.def_dim("x", 4, dx), 0);
  const int dims[1] = {dx};
  ASSERT_EQ(f.def_var("v", cf::Type::float32, dims, v), 0);
  ASSERT_EQ(f.put_att<double>(v, "pair", std::vector<double>{1.0, 2.0}), 0);
  ASSERT_EQ(f.enddef(), 0);
  int calls = 0;
  // Installed after the setup, so that only calls made by the cases are counted.
  nc::ScopedFailureInjector count([&](nc::Op, std::string_view) {
    ++calls;
    return 0;
  });
  const std::size_t start[1] = {0}, four[1] = {4};
  const std::vector<float> three(3, 1.0f);
  std::vector<float> out(3);
  double one[1];
  int id;
  std::string text;
  struct Case {
    const char* name;
    int status, expected;
  };
  // The calls run while this table is built, before the loop compares anything. The names are
  // given with an explicit length of 3 to keep the NUL: cut at it, the first would read as "v", a
  // variable that exists, and the lookup would succeed.
  const Case cases[] = {
      {"a block longer than its data", f.put_vara<float>(v, start, four, three), NC_EINVAL},
      {"a read longer than its buffer", f.get_vara<float>(v, start, four, out), NC_EINVAL},
      {"an attribute longer than its buffer", f.get_att<double>(v, "pair", one), NC_EINVAL},
      {"a name cut short by a NUL", f.find_var(std::string("v\0w", 3), id), NC_EBADNAME},
      {"an attribute name cut short by a NUL", f.get_att_text(v, std::string("a\0b", 3), text), NC_EBADNAME},
  };
  for (const Case& c : cases) EXPECT_EQ(c.status, c.expected) << c.name;
  // Only the attribute's length was asked for.
  EXPECT_EQ(calls, 1);
}

}  // namespace
}  // namespace tonguescan::testing
