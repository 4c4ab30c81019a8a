// The grid output file: writecdf2d, checked with the real ncdump.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "datafile/options.hpp"
#include "datafile/write_support.hpp"
#include "gridding/streamer_file_cdl.hpp"
#include "gridding/writecdf2d.hpp"
#include "support/scratch_dir.hpp"

namespace tonguescan {
namespace {

namespace fs = std::filesystem;
using testing::ncdump;
using testing::ncdump_floats;

// Writes grids with writecdf2d into a scratch directory and compares what ncdump prints for the
// data file, and for the constants file named after it with _cst, with the expected text or
// values. Calls that must fail run in child processes, because a failed step ends the process with
// status 2; the parent then checks what the child left on disk. Later tests compare whole files
// byte by byte and look for temporary files starting with .tonguescan-. Names may carry trailing
// blanks, and field200 makes such a blank-padded name; its text must not exceed 200 characters,
// since the subtraction is unsigned.
std::string field200(const std::string& text) { return text + std::string(200 - text.size(), ' '); }

// What tonguescan_in passes, on a field of streamer numbers.
void write_streamer_file(const std::string& path, const std::vector<float>& grid) {
  // Both edges are grid points: the last column lies at -180 + 240 * 1.5 = 180 and the last row at
  // -90 + 120 * 1.5 = 90.
  writecdf2d(field200(path), field200("STREAMER"), grid, 0.0f, 1.5f, 1.5f, -180.0f, -90.0f, 241, 121, 1, 1);
}

// In death tests the messages on standard output are matched too.
void stdout_to_stderr() { dup2(STDERR_FILENO, STDOUT_FILENO); }

// The option word starts at its process-start value; files are named
// relative to the scratch directory.
class Writecdf2d : public testing::DataFileTestInDir {};

TEST_F(Writecdf2d, TheCallOfTonguescanInWritesTheStreamerFileAndItsConstantsFile) {
  std::vector<float> grid(241 * 121, 0.0f);
  // 13 and 5 share no factor, so the marked cells run through 0, 3, 1, 4, 2 and every value from 0
  // to 4 occurs.
  for (std::size_t k = 0; k < grid.size(); k += 13) grid[k] = static_cast<float>(k % 5);
  // Index 1 is no multiple of 13, so this cell was zero until now. It is the second point of the
  // first row, and an exchange of x and y would move it.
  grid[1] = 3.0f;  // cell (2, 1)
  write_streamer_file("streamer", grid);

  EXPECT_EQ(ncdump("-k", "streamer"), "classic\n");
  // The names were passed with padding to 200 characters, yet the file is found, and its constants
  // file named, without the blanks.
  EXPECT_EQ(ncdump("-h", "streamer"), testing::streamer_file_header("streamer", "streamer_cst"));
  EXPECT_EQ(ncdump_floats("streamer", "time"), std::vector<float>{0.0f});
  EXPECT_EQ(ncdump_floats("streamer", "STREAMER"), grid);

  EXPECT_EQ(ncdump("-k", "streamer_cst"), "classic\n");
  EXPECT_EQ(ncdump("", "streamer_cst"), testing::streamer_constants_file("streamer_cst"));
}

TEST_F(Writecdf2d, ASmallGridWithItsRangesTimeAndValues) {
  const std::vector<float> grid{1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f};
  // The steps differ, 2 in x and 3 in y, so that a mix-up shows: xmax is 10 + 2 * 2 = 14 and ymax
  // is -5 + 1 * 3 = -2. The first three values form the first row, because x runs fastest.
  writecdf2d("small   ", "F  ", grid, 0.5f, 2.0f, 3.0f, 10.0f, -5.0f, 3, 2, 1, 1);
  EXPECT_EQ(ncdump("", "small"),
            "netcdf small {\n"
            "dimensions:\n"
            "\tdimx_F = 3 ;\n\tdimy_F = 2 ;\n\tdimz_F = 1 ;\n"
            "\ttime = UNLIMITED ; // (1 currently)\n"
            "variables:\n"
            "\tfloat time(time) ;\n"
            "\tfloat F(time, dimz_F, dimy_F, dimx_F) ;\n"
            "\t\tF:xmin = 10.f ;\n\t\tF:xmax = 14.f ;\n\t\tF:xstag = 0.f ;\n"
            "\t\tF:ymin = -5.f ;\n\t\tF:ymax = -2.f ;\n\t\tF:ystag = 0.f ;\n"
            "\t\tF:zmin = 1050.f ;\n\t\tF:zmax = 1050.f ;\n\t\tF:zstag = 0.f ;\n"
            "\t\tF:missing_data = -999.99f ;\n"
            "\n"
            "// global attributes:\n"
            "\t\t:domxmin = 10.f ;\n\t\t:domxmax = 14.f ;\n"
            "\t\t:domymin = -5.f ;\n\t\t:domymax = -2.f ;\n"
            "\t\t:domzmin = 1050.f ;\n\t\t:domzmax = 1050.f ;\n"
            "\t\t:domamin = 0.5f ;\n\t\t:domamax = 0.5f ;\n"
            "\t\t:constants_file_name = \"small_cst\" ;\n"
            "data:\n"
            "\n"
            " time = 0.5 ;\n"
            "\n"
            " F =\n"
            "  1, 2, 3,\n"
            "  4, 5, 6 ;\n"
            "}\n");
  // Entries 3 to 8 of the grid record, in thousandths: 14, 10, -5, -2, 2, 3.
  EXPECT_EQ(ncdump_floats("small_cst", "latmax"), std::vector<float>{-2.0f});
  EXPECT_EQ(ncdump_floats("small_cst", "lonmax"), std::vector<float>{14.0f});
  // The y step is 3 and the x step 2, so this also tells the two record entries apart.
  EXPECT_EQ(ncdump_floats("small_cst", "dellat"), std::vector<float>{3.0f});
}

TEST_F(Writecdf2d, OpeningAnExistingFileAddsVariablesAndTimes) {
  const std::vector<float> a{1.0f, 2.0f}, b{3.0f, 4.0f}, c{5.0f, 6.0f};
  // The last two arguments are the create and define flags. 1 and 1 start a new file, 0 and 1 add
  // a variable to an existing one, and 0 and 0 store values for a variable already there.
  writecdf2d("f", "A", a, 0.0f, 1.0f, 1.0f, 0.0f, 0.0f, 2, 1, 1, 1);
  writecdf2d("f", "B", b, 0.0f, 1.0f, 1.0f, 0.0f, 0.0f, 2, 1, 0, 1);  // a further variable
  writecdf2d("f", "A", c, 7.0f, 1.0f, 1.0f, 0.0f, 0.0f, 2, 1, 0, 0);  // a new time of A
  // The write of B at time 0 reuses the record that A made; only time 7 adds a second one.
  EXPECT_EQ(ncdump_floats("f", "time"), (std::vector<float>{0.0f, 7.0f}));
  EXPECT_EQ(ncdump_floats("f", "A"), (std::vector<float>{1.0f, 2.0f, 5.0f, 6.0f}));
  const std::string cdl = ncdump("-h", "f");
  // B has the same extents as A and is defined on A's dimensions, not on a set of its own.
  EXPECT_NE(cdl.find("\tfloat B(time, dimz_A, dimy_A, dimx_A) ;\n"), std::string::npos) << cdl;
}

TEST_F(Writecdf2d, ALongPathKeepsTheWholeConstantsName) {
  // 198 characters without trailing blanks: the constants name has 202 and
  // is neither cut at 200 nor at 80.
  const std::string base = dir_.path().string() + "/";
  // Brings base plus sub to a multiple of 50. A base of 30 characters gets 120 letters, making
  // 150, or 151 with the slash, and leaves 47 for the file name. The base must be shorter than 50,
  // or the subtraction from 198 below wraps around.
  const std::string sub = std::string(150 - base.size() % 50, 'd');
  fs::create_directory(base + sub);
  std::string path = base + sub + "/";
  path += std::string(198 - path.size(), 'f');
  // The checks below mean something only at exactly this length, so the test stops here if it is
  // missed.
  ASSERT_EQ(path.size(), 198u);
  const std::vector<float> grid{1.0f};
  writecdf2d(path + "  ", "G", grid, 0.0f, 1.0f, 1.0f, 0.0f, 0.0f, 1, 1, 1, 1);
  EXPECT_NE(ncdump("-h", path).find(":constants_file_name = \"" + path + "_cst\" ;"), std::string::npos);
  EXPECT_EQ(ncdump_floats(path + "_cst", "dattyp"), std::vector<float>{1.0f});
}

TEST_F(Writecdf2d, AnOlderFileIsReplaced) {
  dir_.write("f", "not netCDF");
  dir_.write("f_cst", "not netCDF either");
  const std::vector<float> grid{2.0f};
  writecdf2d("f", "V", grid, 0.0f, 1.0f, 1.0f, 0.0f, 0.0f, 1, 1, 1, 1);
  EXPECT_EQ(ncdump_floats("f", "V"), std::vector<float>{2.0f});
  // The constants file began as plain text too, so finding a dimension in it shows that both files
  // were replaced.
  EXPECT_NE(ncdump("-h", "f_cst").find("\tnz = 1 ;\n"), std::string::npos);
}

TEST_F(Writecdf2d, OriginsBeyondTheIntRangeSaturateInTheConstantsFile) {
  // 1000 * 1e30 has no int value; the record entry saturates instead of an
  // undefined conversion.
  const std::vector<float> grid{1.0f};
  writecdf2d("f", "V", grid, 0.0f, 1.0f, 1.0f, 1e30f, -1e30f, 1, 1, 1, 1);
  // As a float 2147483647 is 2147483648, so the expected value is worked out in float as well and
  // comes to 2147483.75.
  EXPECT_EQ(ncdump_floats("f_cst", "lonmin"), std::vector<float>{2147483647.0f / 1000.0f});
  // The latitude does not stay at the saturated value, about -2147483.6, but ends at the pole.
  EXPECT_EQ(ncdump_floats("f_cst", "latmin"), std::vector<float>{-90.0f});
  EXPECT_EQ(ncdump_floats("f", "V"), grid);
}

// One call that must fail. The length of the field is kept apart from nx so that a field can be
// shorter than its grid; ny is 1 in all of them, so nx is also the number of values needed.
struct Failure {
  const char* what;
  std::string path;
  const char* var;
  int create_flag;
  int define_flag;
  std::size_t field_size;
  // A regular expression searched for in the child's output, which is why the stars are escaped.
  const char* line;
  int nx = 2;
};

TEST_F(Writecdf2d, EveryFailedStepPrintsItsLineAndEndsWithStatusTwo) {
  dir_.write("plain", "a regular file");
  const std::vector<float> two{1.0f, 2.0f};
  // Made before the loop, because several cases need a good file to open, and its contents are
  // compared again afterwards.
  writecdf2d("existing", "V", two, 0.0f, 1.0f, 1.0f, 0.0f, 0.0f, 2, 1, 1, 1);

  const Failure cases[] = {
      {"directory missing", "no/such/dir/f", "V", 1, 1, 2,
       "ERROR: An error occurred while attempting to create the data file in subroutine crecdf.\n"
       " \\*\\*\\* Problem to create netcdf file \\*\\*\\*"},
      {"below a regular file", "plain/f", "V", 1, 1, 2, " \\*\\*\\* Problem to create netcdf file \\*\\*\\*"},
      {"open of a missing file", "absent", "V", 0, 1, 2, " \\*\\*\\* Problem to open netcdf file \\*\\*\\*"},
      {"variable exists", "existing", "V", 0, 1, 2,
       "subroutine putcdf.\n \\*\\*\\* Problem to write definition \\*\\*\\*"},
      {"field too short", "short", "V", 1, 1, 1, "Put data on NetCDF file\n \\*\\*\\* Problem to write data \\*\\*\\*"},
      {"variable missing", "existing", "W", 0, 0, 2,
       "by getcdf.\n.*Put data on NetCDF file\n.* \\*\\*\\* Problem to write data \\*\\*\\*"},
      {"no x points", "empty", "V", 1, 1, 0, "subroutine putcdf.\n \\*\\*\\* Problem to write definition \\*\\*\\*", 0},
      // A failed constants file is a failed creation, reported as one.
      {"negative x points", "negative", "V", 1, 1, 0,
       "nc_def_dim \"nx\": NetCDF: Invalid dimension size\n \\*\\*\\* Problem to create netcdf file \\*\\*\\*\n$", -3},
      {"create flag 2", "flag2", "V", 2, 1, 2, "^ \\*\\*\\* Invalid create flag \\*\\*\\*\n$"},
      {"create flag -1", "existing", "V", -1, 0, 2, "^ \\*\\*\\* Invalid create flag \\*\\*\\*\n$"},
  };
  for (const auto& c : cases) {
    const std::vector<float> field(c.field_size, 1.0f);
    // Options set in the child do not reach the parent, but changes on disk do, and the checks
    // after the loop rely on that.
    EXPECT_EXIT(
        {
          stdout_to_stderr();
          nc::set_options(nc::fatal | nc::verbose);  // as at process start
          writecdf2d(c.path, c.var, field, 0.0f, 1.0f, 1.0f, 0.0f, 0.0f, c.nx, 1, c.create_flag, c.define_flag);
        },
        ::testing::ExitedWithCode(2), c.line)
        << c.what;
  }
  EXPECT_FALSE(fs::exists("no/such/dir/f_cst"));
  EXPECT_FALSE(fs::exists("plain_cst") || fs::exists("absent") || fs::exists("flag2") || fs::exists("flag2_cst"));
  // "short" fails only when its data are written, after creation and definition have succeeded,
  // and still no file of that name may remain.
  EXPECT_FALSE(fs::exists("negative") || fs::exists("negative_cst") || fs::exists("short"));
  // The rejected calls on "existing" changed nothing in it.
  EXPECT_EQ(ncdump_floats("existing", "V"), two);
  EXPECT_EQ(ncdump_floats("existing", "time"), std::vector<float>{0.0f});
}

// A failed creation leaves an earlier good file and its constants file as
// they were, and no temporary file behind.
TEST_F(Writecdf2d, AFailedCreationKeepsTheEarlierGoodFile) {
  const std::vector<float> good{7.0f, 8.0f};
  writecdf2d("f", "V", good, 0.0f, 1.0f, 1.0f, 0.0f, 0.0f, 2, 1, 1, 1);
  // Whole files are kept as bytes, so even a change that ncdump would not show counts as a
  // difference.
  const std::string data_before = testing::read_file(dir_.path() / "f");
  const std::string cst_before = testing::read_file(dir_.path() / "f_cst");
  struct Case {
    const char* what;
    std::function<void()> call;
    const char* line;
  };
  const std::vector<float> one{1.0f};
  // The field holds one value and only nx changes, which moves the failure from step to step: -3
  // fails in the constants file, 0 in the definition, and 2 in the data write, where a second
  // value is wanted.
  const Case cases[] = {
      {"constants file cannot be written",
       [&] { writecdf2d("f", "V", one, 0.0f, 1.0f, 1.0f, 0.0f, 0.0f, -3, 1, 1, 1); },
       " \\*\\*\\* Problem to create netcdf file \\*\\*\\*"},
      {"definition fails", [&] { writecdf2d("f", "V", one, 0.0f, 1.0f, 1.0f, 0.0f, 0.0f, 0, 1, 1, 1); },
       " \\*\\*\\* Problem to write definition \\*\\*\\*"},
      {"data write fails", [&] { writecdf2d("f", "V", one, 0.0f, 1.0f, 1.0f, 0.0f, 0.0f, 2, 1, 1, 1); },
       " \\*\\*\\* Problem to write data \\*\\*\\*"},
  };
  for (const Case& c : cases) {
    EXPECT_EXIT(
        {
          stdout_to_stderr();
          nc::set_options(nc::fatal | nc::verbose);
          c.call();
        },
        ::testing::ExitedWithCode(2), c.line)
        << c.what;
    // Compared inside the loop, so that a damaged file is reported with the case that damaged it.
    EXPECT_EQ(testing::read_file(dir_.path() / "f"), data_before) << c.what;
    EXPECT_EQ(testing::read_file(dir_.path() / "f_cst"), cst_before) << c.what;
  }
  for (const auto& entry : fs::directory_iterator(dir_.path())) {
    EXPECT_EQ(entry.path().filename().string().find(".tonguescan-"), std::string::npos) << entry.path();
  }
}

std::vector<std::string> hidden_files(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    // Searching backwards from position 0 can match only at the start, which makes this a test for
    // the prefix.
    if (name.rfind(".tonguescan-", 0) == 0) names.push_back(name);
  }
  return names;
}

// Files made ahead (as the batch's workers make them) give the very bytes of
// a write that makes its own, and none of them outlives the write: not when
// they were made for another name, not when the reservation is dropped.
TEST_F(Writecdf2d, FilesMadeAheadGiveTheSameBytesAndNeverStayBehind) {
  std::vector<float> grid(241 * 121, 0.0f);
  for (std::size_t k = 0; k < grid.size(); k += 7) grid[k] = static_cast<float>(k % 4);
  write_streamer_file("s", grid);
  const std::string data = testing::read_file(dir_.path() / "s");
  const std::string constants = testing::read_file(dir_.path() / "s_cst");
  // Both files go, so that the next write has to produce them anew. It must use the same name,
  // since the data file stores the name of its constants file and another name would change the
  // bytes.
  fs::remove(dir_.path() / "s");
  fs::remove(dir_.path() / "s_cst");

  DataFileReservation reserved;
  ASSERT_TRUE(reserved.reserve("s"));
  // One write yields two files, and two are made ahead for it.
  EXPECT_EQ(hidden_files(dir_.path()).size(), 2u);
  // The reservation was made for "s" without blanks, and the padded name must still match it.
  writecdf2d(field200("s"), field200("STREAMER"), grid, 0.0f, 1.5f, 1.5f, -180.0f, -90.0f, 241, 121, 1, 1, &reserved);
  EXPECT_FALSE(reserved.held_for("s"));
  EXPECT_EQ(testing::read_file(dir_.path() / "s"), data);
  EXPECT_EQ(testing::read_file(dir_.path() / "s_cst"), constants);
  EXPECT_TRUE(hidden_files(dir_.path()).empty());

  ASSERT_TRUE(reserved.reserve("other"));
  write_streamer_file("t", grid);
  // The reservation is for "other", so it does not fit this write. The object is still alive at
  // the next check, so the write itself has to remove the unused files.
  writecdf2d(field200("t"), field200("STREAMER"), grid, 0.0f, 1.5f, 1.5f, -180.0f, -90.0f, 241, 121, 1, 1, &reserved);
  EXPECT_TRUE(hidden_files(dir_.path()).empty());
  {
    DataFileReservation dropped;
    ASSERT_TRUE(dropped.reserve("u"));
    // Ownership passes to the new object, and the files must be gone once both objects have ended
    // with the block.
    DataFileReservation moved = std::move(dropped);
    EXPECT_TRUE(moved.held_for("u"));
  }
  EXPECT_TRUE(hidden_files(dir_.path()).empty());
  EXPECT_FALSE(fs::exists(dir_.path() / "u"));

  // A failed write removes the files made for it.
  EXPECT_EXIT(
      {
        stdout_to_stderr();
        DataFileReservation r;
        if (!r.reserve("v")) std::_Exit(5);
        const std::vector<float> one{1.0f};
        writecdf2d("v", "V", one, 0.0f, 1.0f, 1.0f, 0.0f, 0.0f, 2, 1, 1, 1, &r);
      },
      ::testing::ExitedWithCode(2), " \\*\\*\\* Problem to write data \\*\\*\\*");
  // Ending the process does not run the destructors of local objects, so the failing write has to
  // remove the reserved files itself. Status 5 in the child marks a failed reservation and would
  // not pass for the expected 2.
  EXPECT_TRUE(hidden_files(dir_.path()).empty());
  EXPECT_FALSE(fs::exists(dir_.path() / "v"));
}

// A directory where the constants file should go: the creation fails with
// its line and nothing appears under the data file's name.
TEST_F(Writecdf2d, ADirectoryInThePlaceOfTheConstantsFile) {
  fs::create_directory(dir_.path() / "g_cst");
  const std::vector<float> one{1.0f};
  EXPECT_EXIT(
      {
        stdout_to_stderr();
        writecdf2d("g", "V", one, 0.0f, 1.0f, 1.0f, 0.0f, 0.0f, 1, 1, 1, 1);
      },
      ::testing::ExitedWithCode(2), " \\*\\*\\* Problem to create netcdf file \\*\\*\\*\n$");
  // Only the constants file is blocked, but the data file must be absent too: a creation gives
  // both or neither.
  EXPECT_FALSE(fs::exists(dir_.path() / "g"));
  EXPECT_TRUE(fs::is_directory(dir_.path() / "g_cst"));
}

}  // namespace
}  // namespace tonguescan
