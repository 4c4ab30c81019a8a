/*
 * Checks the text form of the cell list, from a single number to a whole grid. fixed2 formats one
 * value, cell_line puts header and coordinates into a 55-character line, and write_cell_list emits
 * such a line for each grid value that doesn't round to 0. Expected texts are spelled out in full,
 * because column positions are part of the format.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

#include "driver/cell_list.hpp"

namespace tonguescan {
namespace {

// A text wider than 10 characters becomes all stars: 9999999.00 just fits, -9999999.00 needs 11.
// The float nearest -999999.9 is -999999.875, a tie that goes to the even digit, giving .88.
TEST(CellList, FixedPointTable) {
  struct Case {
    float v;
    const char* text;
  } cases[] = {
      {2.0f, "      2.00"},        {0.0f, "      0.00"},       {359.5f, "    359.50"},      {-90.0f, "    -90.00"},
      {0.125f, "      0.12"},      {-0.125f, "     -0.12"},    {0.375f, "      0.38"},  // exact halves to even
      {1.005f, "      1.00"},                                                           // 1.005f is below 1.005: no tie
      {-0.001f, "     -0.00"},     {9999999.0f, "9999999.00"}, {99999999.0f, "**********"}, {-999999.9f, "-999999.88"},
      {-9999999.0f, "**********"},
  };
  for (const Case& c : cases) EXPECT_EQ(fixed2(c.v, 10), c.text) << c.v;
}

TEST(CellList, LineLayout) {
  const CellListHeader h{"2021", "01", "16", "00", "nh", 320, 2.0f};
  const std::string line = cell_line(h, 180.0f, 45.5f);
  EXPECT_EQ(line, " 2021 01 16 00 nh  320      2.00    180.00     45.50 tr");
  EXPECT_EQ(line.size(), 55u);
  // texts as read: a two-character year keeps its blanks
  const CellListHeader short_year{"99  ", "1 ", "16", "6 ", "sh", 100000, 2.0f};
  EXPECT_EQ(cell_line(short_year, 0.0f, -0.5f), " 99   1  16 6  sh*****      2.00      0.00     -0.50 tr");
  const CellListHeader low{"2021", "01", "16", "00", "nh", -10000, 2.0f};
  // Characters 17 to 21 hold the level; -10000 needs six places and turns to stars, while -9999
  // fills the five exactly.
  EXPECT_EQ(cell_line(low, 0.0f, 0.0f).substr(17, 5), "*****");
  const CellListHeader fits{"2021", "01", "16", "00", "nh", -9999, 2.0f};
  EXPECT_EQ(cell_line(fits, 0.0f, 0.0f).substr(17, 5), "-9999");
}

TEST(CellList, WalksColumnsThenRowsAndShiftsLongitudes) {
  // 720 x 361 at 0.5 degrees from (-180, -90): marks at cells (1, 1), (360, 181), (361, 3), (720, 361).
  const int nx = 720, ny = 361;
  std::vector<float> grid(nx * ny, 0.0f);
  // Indices count from 1 and i runs fastest. Column 360 lies at -180 + 359 * 0.5 = -0.5 and is
  // listed as 359.50.
  auto cell = [&](int i, int j) -> float& { return grid[(j - 1) * nx + (i - 1)]; };
  cell(1, 1) = 1.0f;
  cell(360, 181) = 2.0f;
  cell(361, 3) = 0.49f;  // rounds to 0: not marked
  cell(361, 4) = -0.5f;  // rounds to -1: marked
  cell(720, 361) = 3.0f;
  char* buf = nullptr;
  size_t size = 0;
  std::FILE* out = open_memstream(&buf, &size);
  const CellListHeader h{"2021", "01", "16", "00", "nh", 320, 2.0f};
  ASSERT_TRUE(write_cell_list(out, h, grid, nx, ny, 0.5f));
  // The stream must be closed before buf and size are read, since open_memstream brings them up to
  // date only on a flush or close. The buffer then belongs to the caller, who frees it.
  std::fclose(out);
  const std::string text(buf, size);
  free(buf);
  EXPECT_EQ(text,
            " 2021 01 16 00 nh  320      2.00    180.00    -90.00 tr\n"
            " 2021 01 16 00 nh  320      2.00    359.50      0.00 tr\n"
            " 2021 01 16 00 nh  320      2.00      0.00    -88.50 tr\n"
            " 2021 01 16 00 nh  320      2.00    179.50     90.00 tr\n");
}

}  // namespace
}  // namespace tonguescan
