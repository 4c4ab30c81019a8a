// Detection as a library call: a request gives what the program gives for
// the same four values, runs on several threads keep their results apart,
// and the scoped failure policy turns the process-ending paths into a
// failed run on its own thread only.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "datafile/options.hpp"
#include "datafile/process_end.hpp"
#include "datafile/wricst.hpp"
#include "driver/detection.hpp"
#include "driver/flow.hpp"
#include "gridding/writecdf2d.hpp"
#include "support/scratch_dir.hpp"

namespace tonguescan::testing {
namespace {

namespace fs = std::filesystem;

fs::path example(const char* name) { return fs::path(TONGUESCAN_SOURCE_DIR) / "examples" / name; }

struct Result {
  int status;
  std::string out;
  std::string file;
};

Result program_run(const fs::path& dir, const Variant& v, const std::string& fort10) {
  WorkingDir wd(dir);
  // The temporary stream is destroyed at the end of this statement, which flushes and closes
  // fort.10 before run_program starts.
  std::ofstream("fort.10") << fort10;
  auto run = std::make_unique<tonguescan::Run>();
  ::testing::internal::CaptureStdout();
  const int status = run_program(v, *run);
  return {status, ::testing::internal::GetCapturedStdout(), ""};
}

TEST(DetectionApi, RequestGivesTheProgramsBytes) {
  struct Case {
    Sense sense;
    const char* example;
    const char* hem;
    int level;
  };
  // The "sh" and level 7 cases only have to match the program, whatever it gives; the check for
  // marked cells further down is limited to "nh" at 320.
  for (const Case& c : {Case{Sense::out, "k5_day6_out", "nh", 320}, Case{Sense::out, "k5_day6_out", "sh", 320},
                        Case{Sense::out, "k5_day6_out", "nh", 7}, Case{Sense::in, "k5_day6_in", "nh", 320}}) {
    SCOPED_TRACE(c.example + std::string(" ") + c.hem + " " + std::to_string(c.level));
    ScratchDir a, b;
    fs::copy_file(example(c.example) / "contours.txt", a / "contours.txt");
    fs::copy_file(example(c.example) / "contours.txt", b / "contours.txt");
    // The four lines carry the same values, in the same order, as the request built below: contour
    // file, output name, hemisphere and level.
    const std::string fort10 = "contours.txt\nresult\n" + std::string(c.hem) + "\n" + std::to_string(c.level) + "\n";
    const Result expected = program_run(a.path(), variant_of(c.sense), fort10);

    // The request's file names are relative, so the current directory decides which copy is read
    // and where the result goes. It is changed only after program_run has finished in the other
    // directory.
    WorkingDir wd(b.path());
    auto run = std::make_unique<tonguescan::Run>();
    RunOutcome outcome;
    // Detection runs before the capture starts, so the program's full output has to come from
    // write_run_output alone. Text printed directly by detect_run would be missing from the
    // comparison.
    detect_run({c.sense, "contours.txt", "result", c.hem, c.level}, *run, outcome);
    ::testing::internal::CaptureStdout();
    const int status = write_run_output(outcome);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), expected.out);
    EXPECT_EQ(status, expected.status);
    if (c.sense == Sense::out) {
      EXPECT_EQ(read_file(b / "result"), read_file(a / "result"));
      EXPECT_EQ(static_cast<std::int64_t>(fs::file_size(b / "result")), outcome.cell_list_size);
      // Two empty lists would also compare equal; this makes sure that at least one case really
      // marks cells.
      if (c.level == 320 && std::string(c.hem) == "nh") {
        EXPECT_GT(outcome.cells_marked, 0);
      }
    } else {
      std::string dump_a, dump_b;
      // tail -n +2 begins at the second line and so leaves out the one in which ncdump names the
      // file.
      ASSERT_EQ(run_command("ncdump " + (a / "result").string() + " | tail -n +2", &dump_a), 0);
      ASSERT_EQ(run_command("ncdump " + (b / "result").string() + " | tail -n +2", &dump_b), 0);
      EXPECT_EQ(dump_b, dump_a);
    }
  }
}

// A request carries its names past fort.10's checks; the same ones apply:
// no control byte, no empty name, no output over the contour file (by any
// path to it). Bad input, status 1, nothing written.
TEST(DetectionApi, HostileRequestsAreBadInputAndWriteNothing) {
  struct Case {
    Sense sense;
    std::string contour, output, message;
  };
  // Built by length, because a NUL inside a string literal would end the text when it is converted
  // to std::string.
  const std::string nul(1, '\0');
  // The clashes take different forms: the same name, a path that leads back to it, a hard link
  // with another name, and a constants file whose name arises from the output name plus "_cst".
  const Case cases[] = {
      {Sense::out, "contours.txt", "contours.txt",
       " tonguescan_out: output file \"contours.txt\" is the contour file \"contours.txt\""},
      {Sense::out, "contours.txt", "./sub/../contours.txt",
       " tonguescan_out: output file \"./sub/../contours.txt\" is the contour file \"contours.txt\""},
      {Sense::in, "contours.txt", "link.txt",
       " tonguescan_in: output file \"link.txt\" is the contour file \"contours.txt\""},
      {Sense::in, "contours.txt_cst", "contours.txt",
       " tonguescan_in: constants file \"contours.txt_cst\" is the contour file \"contours.txt_cst\""},
      {Sense::out, "contours.txt", "cells" + nul + "x",
       " tonguescan_out: output file name \"cells\\x00x\" holds a control byte"},
      {Sense::in, "contours.txt\n", "out.nc",
       " tonguescan_in: contour file name \"contours.txt\\x0a\" holds a control byte"},
      {Sense::out, "contours.txt", "  ", " tonguescan_out: output file name is missing"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    ScratchDir dir;
    const std::string points = c.sense == Sense::out ? read_file(example("k5_day6_out") / "contours.txt")
                                                     : read_file(example("k5_day6_in") / "contours.txt");
    dir.write("contours.txt", points);
    // This copy serves as the contour file of the constants-file case, and its content is checked
    // in every case.
    dir.write("contours.txt_cst", points);
    // The path "./sub/../contours.txt" resolves only if sub exists.
    fs::create_directory(dir / "sub");
    fs::create_hard_link(dir / "contours.txt", dir / "link.txt");
    WorkingDir wd(dir.path());
    auto run = std::make_unique<tonguescan::Run>();
    RunOutcome outcome;
    detect_run({c.sense, c.contour, c.output, "nh", 320}, *run, outcome);
    ::testing::internal::CaptureStdout();
    // The failure is already recorded in the outcome; this call prints its line and returns the
    // status, without creating the output.
    const int status = write_run_output(outcome);
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(status, 1);
    EXPECT_EQ(outcome.failure_line, c.message);
    EXPECT_NE(out.find(c.message + "\n"), std::string::npos) << out;
    // The contents are compared as well as the files counted, since overwriting an existing file
    // would leave the count unchanged.
    EXPECT_EQ(read_file(dir / "contours.txt"), points);
    EXPECT_EQ(read_file(dir / "contours.txt_cst"), points);
    std::size_t files = 0;
    // The three are contours.txt, contours.txt_cst and link.txt. The directory sub is not a
    // regular file and isn't searched.
    for (const auto& e : fs::directory_iterator(dir.path())) files += e.is_regular_file() ? 1 : 0;
    EXPECT_EQ(files, 3u) << "no file appeared";
  }
}

// Phase A of four runs at once on four threads, each with its own Run:
// every outcome equals the one computed alone.
TEST(DetectionApi, RunsOnSeveralThreadsKeepTheirResultsApart) {
  ScratchDir dir;
  fs::copy_file(example("k5_day6_out") / "contours.txt", dir / "contours.txt");
  // The current directory belongs to the whole process, so it is set once before the threads start
  // and stays put until they have been joined.
  WorkingDir wd(dir.path());
  // Two ordinary requests, one per sense, run beside one with the hemisphere "xx" and one whose
  // contour file doesn't exist, so a failing run overlaps with working ones.
  const std::vector<RunRequest> requests{{Sense::out, "contours.txt", "o1", "nh", 320},
                                         {Sense::in, "contours.txt", "o2", "nh", 320},
                                         {Sense::out, "contours.txt", "o3", "xx", 320},
                                         {Sense::out, "missing.txt", "o4", "nh", 320}};
  // Both vectors get their full size up front. Each thread then writes only its own element and
  // nothing is reallocated, so no lock is needed.
  std::vector<RunOutcome> alone(requests.size()), together(requests.size());
  auto run = std::make_unique<tonguescan::Run>();
  // One Run serves all four requests in turn, while each thread below has a fresh one. Equal
  // outcomes therefore also show that reuse carries nothing over from the request before.
  for (std::size_t k = 0; k < requests.size(); ++k) detect_run(requests[k], *run, alone[k]);
  std::vector<std::thread> threads;
  for (std::size_t k = 0; k < requests.size(); ++k) {
    // k is captured by value because the loop goes on changing it while the thread runs; what is
    // captured by reference outlives the joins.
    threads.emplace_back([&, k] {
      auto own = std::make_unique<tonguescan::Run>();
      detect_run(requests[k], *own, together[k]);
    });
  }
  for (auto& t : threads) t.join();
  for (std::size_t k = 0; k < requests.size(); ++k) {
    EXPECT_EQ(together[k].status, alone[k].status);
    EXPECT_EQ(together[k].messages, alone[k].messages);
    EXPECT_EQ(together[k].cell_lines, alone[k].cell_lines);
    EXPECT_EQ(together[k].grid, alone[k].grid);
  }
  EXPECT_EQ(alone[3].status, 1);
  EXPECT_NE(alone[3].messages.find("missing.txt"), std::string::npos);
}

void write_into_missing_directory() {
  const std::vector<float> grid(4, 0.0f);
  writecdf2d("no/such/dir/x.nc", "STREAMER", grid, 0.0f, 1.0f, 1.0f, 0.0f, 0.0f, 2, 2, 1, 1);
}

TEST(FailurePolicy, EndsTheProcessOutsideAScope) {
  // EXPECT_EXIT runs the call in a child process, so the exit with status 2 ends that child and
  // not the test program. The empty pattern accepts any text on stderr.
  EXPECT_EXIT(write_into_missing_directory(), ::testing::ExitedWithCode(2), "");
}

TEST(FailurePolicy, ThrowsInsideAScopeOnItsThreadOnly) {
  ScratchDir dir;
  WorkingDir wd(dir.path());
  {
    // The policy holds until the end of this block; the last check of the test, after the brace,
    // relies on that.
    ScopedRunFailurePolicy policy;
    ::testing::internal::CaptureStdout();
    try {
      write_into_missing_directory();
      ADD_FAILURE() << "no RunFailure";
    } catch (const RunFailure& f) {
      EXPECT_EQ(f.status(), 2);
    }
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              " ERROR: An error occurred while attempting to create the data file in subroutine crecdf.\n"
              " *** Problem to create netcdf file ***\n");
    // The option word's "end the process" bit, on a routine that leaves it alone.
    const int saved = nc::get_options();
    // With the fatal bit set, a failing netCDF call would end the process. Inside the scope that
    // path, too, must come out as a RunFailure.
    nc::set_options(nc::fatal | nc::verbose);
    const std::array<int, 14> grid_record{2, 2, 1000, 0, 0, 1000, 1000, 1000, 1, 1, 0, 0, 0, 90000};
    const std::array<float, 1> coefficient{0.0f};
    const std::array<int, 5> start_date{};
    EXPECT_THROW(
        wricst("no/such/dir/x_cst", grid_record, coefficient, coefficient, coefficient, coefficient, start_date),
        RunFailure);
    // EXPECT_THROW catches the exception, so this line is reached and later code doesn't inherit
    // the fatal bit.
    nc::set_options(saved);
    // Starts as true so that the check passes only if the new thread really ran and found no
    // policy of its own. The join comes before the value is read.
    bool other_thread_sees_it = true;
    std::thread([&] { other_thread_sees_it = run_failure_policy_active(); }).join();
    EXPECT_FALSE(other_thread_sees_it);
    EXPECT_TRUE(run_failure_policy_active());
  }
  EXPECT_FALSE(run_failure_policy_active());
}

}  // namespace
}  // namespace tonguescan::testing
