// The constants layout added to an existing file: globcst.
#include <gtest/gtest.h>
#include <netcdf.h>

#include <array>
#include <optional>
#include <string>

#include "datafile/read_support.hpp"
#include "datafile/testing/failure_injector.hpp"
#include "datafile/wricst.hpp"
#include "datafile_extra/globcst.hpp"

namespace tonguescan {
namespace {

using namespace testing;

// Checks globcst, which opens an existing file by name and adds the constants layout to it. The
// reference is wricst, which writes the same layout into a file of its own, so the two dumps can
// be compared. Failures are provoked by a file that already has the layout or by an injector, and
// are seen only through the printed line, since globcst is given no error argument. Each checked
// call leaves the netCDF option at nc::verbose.
class GlobcstTest : public DataFileTest {};

// All eight values differ, so arrays passed or stored in the wrong order change the dump.
const std::array<float, 2> ak{0.5f, 1.5f}, bk{2.0f, 3.0f}, al{-1.0f, 0.25f}, bl{7.0f, 8.0f};
const std::array<int, 5> start{2003, 4, 5, 6, 7};

std::array<int, 14> record(int latmax, int latmin, int pollat) {
  return {10, 5, latmax, -20000, latmin, 30000, 2500, 1250, 2, 3, 4, 5, 15000, pollat};
}

// The file's ncdump without its first line (which names the file).
std::string body(const std::filesystem::path& path) {
  // The result starts at the first newline. A dump without one, such as an empty text, would make
  // substr throw and fail the test.
  const std::string out = ncdump("", path);
  return out.substr(out.find('\n'));
}

TEST_F(GlobcstTest, WritesTheLayoutOfWricstIntoAnExistingFile) {
  const auto path = ncgen(dir_, "g_cst", "netcdf g {\n}\n");
  const auto rec = record(60000, -30000, 80000);
  nc::set_options(caller_option);
  EXPECT_EQ(stdout_of([&] { globcst(path.string(), rec, ak, bk, al, bl, start); }), "");
  EXPECT_EQ(nc::get_options(), nc::verbose) << "set to 2 by its open and not restored";
  wricst((dir_ / "w_cst").string(), rec, ak, bk, al, bl, start);
  EXPECT_EQ(body(path), body(dir_ / "w_cst")) << "within [-90, 90] both writers store the same";
}

TEST_F(GlobcstTest, LatitudesAreNotLimited) {
  const auto path = ncgen(dir_, "g_cst", "netcdf g {\n}\n");
  // Values beyond the poles are stored as given: 91000 becomes 91 and is not cut to 90.
  globcst(path.string(), record(91000, -91000, 95000), ak, bk, al, bl, start);
  EXPECT_EQ(ncdump_values(path, "pollat"), std::vector<std::string>{"95"});
  EXPECT_EQ(ncdump_values(path, "latmax"), std::vector<std::string>{"91"});
  EXPECT_EQ(ncdump_values(path, "latmin"), std::vector<std::string>{"-91"});
  EXPECT_EQ(ncdump_values(path, "pollon"), std::vector<std::string>{"15"});
  EXPECT_EQ(ncdump_values(path, "dellat"), std::vector<std::string>{"1.25"});
}

TEST_F(GlobcstTest, AMissingFileIsReportedWithTheWholeEightyCharacterField) {
  const std::string name = (dir_ / "missing_cst").string();
  // A name of 80 characters or more would leave no padding to see in the message.
  ASSERT_LT(name.size(), 80u);
  nc::set_options(caller_option);
  EXPECT_EQ(stdout_of([&] { globcst(name, record(0, 0, 0), ak, bk, al, bl, start); }),
            " ERROR opening netCDF-file " + field(name, 80) + "\n");
  EXPECT_FALSE(std::filesystem::exists(name));
  EXPECT_EQ(nc::get_options(), nc::verbose);
}

TEST_F(GlobcstTest, OnlyTheFirstEightyCharactersNameTheFile) {
  const auto path = ncgen(dir_, "g_cst", "netcdf g {\n}\n");
  std::string name = path.string();
  ASSERT_LT(name.size(), 80u);
  // The blanks fill the name up to 80 characters, so "ignored" begins at the 81st. The file is
  // found only if the rest is dropped and the blanks are trimmed.
  name = field(name, 80) + "ignored";
  EXPECT_EQ(stdout_of([&] { globcst(name, record(0, 0, 0), ak, bk, al, bl, start); }), "");
  EXPECT_EQ(ncdump_values(path, "starts"), std::vector<std::string>{"7"});
}

struct FailureCase {
  const char* name;
  std::optional<nc::Op> failing;  // injected failure, if any
  bool constants_file;            // the file already holds the layout
  std::string out;
};

TEST_F(GlobcstTest, EveryFailureAfterTheOpenIsReportedAndClosesTheFile) {
  const FailureCase cases[] = {
      {"file already holds the layout", std::nullopt, true, " ERROR adding cst-date as global variables\n"},
      {"redefine fails", nc::Op::redef, false, " ERROR switching to netCDF redefine mode\n"},
      {"end of definition fails", nc::Op::enddef, false, " ERROR exiting define mode\n"},
      {"close fails", nc::Op::close, false, " ERROR closing netCDF file\n"},
  };
  for (const auto& c : cases) {
    const auto path = dir_ / "f_cst";
    if (c.constants_file) {
      wricst(path.string(), record(1000, 2000, 3000), ak, bk, al, bl, start);
    } else {
      ncgen(dir_, "f_cst", "netcdf f {\n}\n");
    }
    int closes = 0;
    {
      // Installed after the file is prepared, so the count takes in only globcst's own closes. An
      // empty failing lets each call through.
      nc::ScopedFailureInjector inject([&](nc::Op op, std::string_view) {
        closes += op == nc::Op::close;
        return c.failing && op == *c.failing ? NC_EIO : 0;
      });
      nc::set_options(caller_option);
      EXPECT_EQ(stdout_of([&] { globcst(path.string(), record(0, 0, 0), ak, bk, al, bl, start); }), c.out) << c.name;
    }
    // Exactly one close, even when the close itself is the call that fails.
    EXPECT_EQ(closes, 1) << c.name;
    EXPECT_EQ(nc::get_options(), nc::verbose) << c.name;
    if (c.constants_file) {
      // The first writer stored 1000 as 1; the refused call would have stored 0.
      EXPECT_EQ(ncdump_values(path, "latmax"), std::vector<std::string>{"1"}) << "the old values stay";
    }
  }
}

}  // namespace
}  // namespace tonguescan
