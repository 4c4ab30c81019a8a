// Failed writes never leave a damaged file under the output name and never
// destroy an earlier good one. A file-size limit (RLIMIT_FSIZE, with SIGXFSZ
// ignored so that the write fails with EFBIG) stands in for a full disk.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "cli/cli_support.hpp"
#include "support/scratch_dir.hpp"

namespace tonguescan::testing {
namespace {

namespace fs = std::filesystem;

struct Child {
  int status;
  std::string out;
};

// Runs `exe` in `dir` with files limited to `limit_bytes` (0: no limit).
Child run_limited(const fs::path& dir, const char* exe, rlim_t limit_bytes) {
  const fs::path out = dir / ".stdout";
  const pid_t pid = fork();
  if (pid == 0) {
    if (chdir(dir.c_str()) != 0) _exit(127);
    const int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(fd, STDOUT_FILENO);
    const int null = ::open("/dev/null", O_WRONLY);
    dup2(null, STDERR_FILENO);
    if (limit_bytes > 0) {
      const rlimit r{limit_bytes, limit_bytes};
      setrlimit(RLIMIT_FSIZE, &r);
      signal(SIGXFSZ, SIG_IGN);
    }
    execl(exe, exe, static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  Child c{WIFEXITED(status) ? WEXITSTATUS(status) : -1, read_file(out)};
  fs::remove(out);
  return c;
}

void no_temporary_files(const fs::path& dir) {
  for (const auto& e : fs::directory_iterator(dir)) {
    EXPECT_EQ(e.path().filename().string().find(".tonguescan-"), std::string::npos) << e.path();
  }
}

TEST(OutputSafety, AFailedAppendCutsTheCellListBackToItsLengthBeforeTheRun) {
  ScratchDir dir;
  mixed_runs(dir.path(), false);  // c.txt, and list.txt holding one earlier line
  std::ofstream(dir / "fort.10") << "c.txt\nlist.txt\nnh\n320\n";
  const std::string before = read_file(dir / "list.txt");
  // Room for a few lines and a half: the run's 150 lines do not fit.
  const Child c = run_limited(dir.path(), TONGUESCAN_OUT_EXE, before.size() + 200);
  EXPECT_EQ(c.status, 2);
  EXPECT_NE(c.out.find(" tonguescan_out: cannot write output file \"list.txt\": File too large\n"), std::string::npos)
      << c.out;
  EXPECT_EQ(read_file(dir / "list.txt"), before);
  // The next run appends whole lines after the earlier ones.
  const Child again = run_limited(dir.path(), TONGUESCAN_OUT_EXE, 0);
  EXPECT_EQ(again.status, 0);
  const std::string after = read_file(dir / "list.txt");
  EXPECT_EQ(after.rfind(before, 0), 0u);
  EXPECT_EQ(after.size(), before.size() + 150 * 56);
}

TEST(OutputSafety, AFailedDataFileKeepsTheEarlierGoodOne) {
  ScratchDir dir;
  mixed_runs(dir.path(), true);
  std::ofstream(dir / "fort.10") << "c.txt\nd.nc\nnh\n320\n";
  ASSERT_EQ(run_limited(dir.path(), TONGUESCAN_IN_EXE, 0).status, 0);
  const std::string data = read_file(dir / "d.nc");
  const std::string constants = read_file(dir / "d.nc_cst");
  ASSERT_GT(data.size(), 100000u);
  // 40960 bytes: the constants file fits, the grid does not.
  const Child c = run_limited(dir.path(), TONGUESCAN_IN_EXE, 40960);
  EXPECT_EQ(c.status, 2);
  EXPECT_NE(c.out.find(" *** Problem to write data ***\n"), std::string::npos) << c.out;
  EXPECT_EQ(read_file(dir / "d.nc"), data);
  EXPECT_EQ(read_file(dir / "d.nc_cst"), constants);
  no_temporary_files(dir.path());
}

TEST(OutputSafety, AConstantsFileThatCannotBeCreatedIsAReportedFailure) {
  ScratchDir dir;
  mixed_runs(dir.path(), true);
  fs::create_directory(dir / "n.nc_cst");
  std::ofstream(dir / "fort.10") << "c.txt\nn.nc\nnh\n320\n";
  const Child c = run_limited(dir.path(), TONGUESCAN_IN_EXE, 0);
  EXPECT_EQ(c.status, 2);
  EXPECT_NE(c.out.find("\n *** Problem to create netcdf file ***\n"), std::string::npos) << c.out;
  EXPECT_FALSE(fs::exists(dir / "n.nc")) << "no header-only file under the output name";
  no_temporary_files(dir.path());
}

// The same failures inside a batch are failed runs; the other runs go on
// and every output is that of the loop of single programs.
TEST(OutputSafety, ABatchReportsTheFailedDataFileAndGoesOn) {
  ScratchDir loop_dir, batch_dir;
  auto runs = mixed_runs(loop_dir.path(), true);
  fs::create_directory(loop_dir / "n.nc_cst");
  copy_dir(loop_dir.path(), batch_dir.path());
  const std::vector<ManifestRun> these{runs[0], {"c.txt", "n.nc", "nh", 320}, runs[1]};
  batch_dir.write("manifest", manifest_text(these));
  const std::string expected = run_loop(loop_dir.path(), true, these);
  const CommandResult r = tonguescan(batch_dir.path(), "batch --sense in --jobs 2 manifest");
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, expected);
  EXPECT_NE(r.err.find("manifest line 4: failed (status 2): *** Problem to create netcdf file ***"), std::string::npos)
      << r.err;
  EXPECT_EQ(snapshot(batch_dir.path()), snapshot(loop_dir.path()));
}

// A manifest line whose output is its contour file is a failed run (bad
// input) in a batch as in the program: the contour file does not grow cell
// lines that the next run would read as points. The other runs go on.
TEST(OutputSafety, ABatchRefusesAnOutputThatIsTheContourFile) {
  ScratchDir dir;
  auto runs = mixed_runs(dir.path(), false);
  const std::string contours = read_file(dir / "c.txt");
  const std::vector<ManifestRun> these{{"c.txt", "c.txt", "nh", 320}, {"c.txt", "./c.txt", "nh", 320}, runs[0]};
  dir.write("manifest", manifest_text(these));
  const CommandResult r = tonguescan(dir.path(), "batch --sense out manifest");
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_EQ(read_file(dir / "c.txt"), contours);
  EXPECT_NE(r.err.find("failed (status 1): tonguescan_out: output file \"c.txt\" is the contour file \"c.txt\""),
            std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find("output file \"./c.txt\" is the contour file"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("3 runs, 2 failed"), std::string::npos) << r.err;
}

}  // namespace
}  // namespace tonguescan::testing
