// --times FIRST/LAST: a date without a time of day means the whole day, so
// a range ending on a day takes every step of that day.
#include <gtest/gtest.h>

#include "extraction/selection.hpp"

namespace tonguescan::extraction {
namespace {

TEST(TimeRange, ADateAloneCoversItsWholeDay) {
  struct Case {
    const char* text;
    DateTime first, last;
  };
  const Case cases[] = {
      {"2001-02-27/2001-02-28", {2001, 2, 27, 0, 0, 0}, {2001, 2, 28, 23, 59, 59}},
      {"2001-02-27T06/2001-02-28T18", {2001, 2, 27, 6, 0, 0}, {2001, 2, 28, 18, 0, 0}},
      {"2001-02-28", {2001, 2, 28, 0, 0, 0}, {2001, 2, 28, 23, 59, 59}},
      {"2001-02-28T12:30", {2001, 2, 28, 12, 30, 0}, {2001, 2, 28, 12, 30, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const auto r = parse_time_range(c.text);
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->first, c.first);
    EXPECT_EQ(r->last, c.last);
  }
}

}  // namespace
}  // namespace tonguescan::extraction
