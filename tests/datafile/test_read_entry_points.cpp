// The explicit-length entry points of the reading routines: output texts
// blank-padded into exactly the caller's length, lists of names as fields
// of one buffer, null outputs discarded, missing inputs refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "datafile/cpp_entry_points.hpp"
#include "datafile/lifecycle.hpp"
#include "datafile/options.hpp"
#include "datafile/status.hpp"
#include "read_support.hpp"

namespace tonguescan {
namespace {

using testing::series_slice;
using testing::untouched;

// The length of the one-letter variable name "T".
const int one_character = 1;

class ReadEntryPoints : public testing::DataFileTest {
 protected:
  void SetUp() override {
    DataFileTest::SetUp();
    nc::set_options(nc::verbose);
    path_ = testing::ncgen(dir_, "series.nc", testing::cdl_series("0, 6", 2)).string();
    path_length_ = static_cast<int>(path_.size());
    cpp_cdfopn(path_.data(), &path_length_, &id_, &ierr_);
    ASSERT_EQ(ierr_, 0);
  }
  void TearDown() override {
    if (testing::is_open(id_)) clscdf(id_, ierr_);
    DataFileTest::TearDown();
  }

  std::string path_;
  int path_length_ = 0;
  int id_ = -1, ierr_ = -1;
};

// An output buffer on the heap, of exactly n characters, so that a write
// past its end is seen by the address sanitizer.
struct Buffer {
  explicit Buffer(std::size_t n, char fill = '#') : chars(new char[n]), size(n) { std::fill_n(chars.get(), n, fill); }
  std::string text() const { return {chars.get(), size}; }
  std::unique_ptr<char[]> chars;
  std::size_t size;
};

TEST_F(ReadEntryPoints, OutputTextsFillExactlyTheGivenLength) {
  struct Case {
    int length;
    std::string expected;
  };
  for (const Case& c : {Case{14, "series_cst    "}, Case{6, "series"}, Case{10, "series_cst"}}) {
    Buffer name(static_cast<std::size_t>(c.length));
    cpp_getcfn(&id_, name.chars.get(), &c.length, &ierr_);
    EXPECT_EQ(ierr_, 0);
    EXPECT_EQ(name.text(), c.expected);
  }
  // A length of 0 or below writes nothing.
  Buffer name(4);
  const int negative = -3;
  cpp_getcfn(&id_, name.chars.get(), &negative, &ierr_);
  EXPECT_EQ(name.text(), "####");
}

TEST_F(ReadEntryPoints, NameListsAreFieldsOfOneBuffer) {
  const int field = 3;
  Buffer names(2 * field);
  int count = 0;
  cpp_getvars(&id_, &count, names.chars.get(), &field, &ierr_);
  EXPECT_EQ(ierr_, 0);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(names.text(), "timT  ");

  std::array<float, 4> lo{}, hi{};
  int ndim = 0, id = -1;
  const int cfn_length = 12, name_field = 5;
  Buffer list(2 * name_field), cfn(cfn_length);
  cpp_readcdf(path_.data(), &path_length_, &id, lo.data(), hi.data(), &ndim, list.chars.get(), &name_field, &count,
              cfn.chars.get(), &cfn_length, &ierr_);
  ASSERT_EQ(ierr_, 0);
  EXPECT_EQ(list.text(), "time T    ");
  EXPECT_EQ(cfn.text(), "series_cst  ");
  EXPECT_EQ(ndim, 4);
  EXPECT_EQ(hi, (std::array{10.0f, 40.0f, 800.0f, 18.0f}));
  clscdf(id, ierr_);
}

TEST_F(ReadEntryPoints, DataArraysReceiveTheSliceAndNothingMore) {
  // Exactly the room of one level: a read of more would run past the end.
  const int level = 2, all = 0;
  const float time = 6.0f;
  std::vector<float> data(6, untouched);
  cpp_getdat(&id_, "T", &one_character, &time, &level, data.data(), &ierr_);
  EXPECT_EQ(ierr_, 0);
  EXPECT_EQ(data, series_slice(2, 2));
  // A null array is an array of no values.
  ::testing::internal::CaptureStdout();
  cpp_getdat(&id_, "T", &one_character, &time, &all, nullptr, &ierr_);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), " *ERROR*: caller array too small in getdat\n");
  EXPECT_EQ(ierr_, status::caller_array_too_small);
}

TEST_F(ReadEntryPoints, NullOutputsAreDiscarded) {
  int ndim = 0;
  cpp_getdef(&id_, "T", &one_character, &ndim, nullptr, nullptr, nullptr, nullptr, nullptr, &ierr_);
  EXPECT_EQ(ierr_, 0);
  EXPECT_EQ(ndim, 4);
  EXPECT_TRUE(testing::is_open(id_));
}

// Every entry point that needs a number it was not given sets ierr to 10 and
// touches nothing else.
TEST_F(ReadEntryPoints, MissingInputsAreRefused) {
  const int one = 1, all = 0;
  const float time = 0.0f;
  std::vector<float> data(12, untouched);
  std::array<int, 5> date{};
  int count = 0;
  struct Case {
    const char* name;
    std::function<void(int*)> call;
  };
  const std::vector<Case> cases{
      {"clscdf", [&](int* e) { cpp_clscdf(nullptr, e); }},
      {"getdat time", [&](int* e) { cpp_getdat(&id_, "T", &one, nullptr, &all, data.data(), e); }},
      {"getdat level", [&](int* e) { cpp_getdat(&id_, "T", &one, &time, nullptr, data.data(), e); }},
      {"getsdat count",
       [&](int* e) { cpp_getsdat(&id_, "T", &one, &time, &one, &one, &one, &one, nullptr, &one, data.data(), e); }},
      {"gettimes file", [&](int* e) { cpp_gettimes(nullptr, data.data(), &count, e); }},
      {"puttimes count", [&](int* e) { cpp_puttimes(&id_, data.data(), nullptr, e); }},
      {"putstart date", [&](int* e) { cpp_putstart(&id_, nullptr, e); }},
      {"getstart file", [&](int* e) { cpp_getstart(nullptr, date.data(), e); }},
      {"putcdf dims",
       [&](int* e) {
         const float zero[3] = {0, 0, 0};
         cpp_putcdf(&id_, "W", &one, &one, &time, nullptr, zero, zero, zero, data.data(), e);
       }},
      {"new_gettra length", [&](int* e) { cpp_new_gettra(&id_, "T", &one, &one, nullptr, data.data(), e); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int ierr = -1;
    c.call(&ierr);
    EXPECT_EQ(ierr, status::entry_point_bad_argument);
    c.call(nullptr);  // and without an ierr, nothing at all
  }
  EXPECT_EQ(data, std::vector<float>(12, untouched));
  EXPECT_TRUE(testing::is_open(id_));
}

TEST(TextEntryPoints, FirstAndLastSignificantPositions) {
  struct Case {
    std::string text;
    int length, end, beg;
  };
  for (const Case& c : {Case{std::string("ab\0  ", 5), 5, 2, 1}, Case{"  x", 3, 3, 3}, Case{"    ", 4, 0, 0},
                        Case{"abc", -1, 0, 0}, Case{"abc  ", 2, 2, 1}}) {
    EXPECT_EQ(cpp_strend(c.text.data(), &c.length), c.end) << c.text;
    EXPECT_EQ(cpp_strbeg(c.text.data(), &c.length), c.beg) << c.text;
  }
  EXPECT_EQ(cpp_strend(nullptr, nullptr), 0);
}

TEST(OptionEntryPoints, SetAndGetTheWordTheRoutinesUse) {
  const int saved = nc::get_options();
  const int word = 0;
  cpp_set_options(&word);
  EXPECT_EQ(nc::get_options(), 0);
  int read = -1;
  cpp_get_options(&read);
  EXPECT_EQ(read, 0);
  cpp_set_options(nullptr);
  EXPECT_EQ(nc::get_options(), 0);
  nc::set_options(saved);
}

}  // namespace
}  // namespace tonguescan
