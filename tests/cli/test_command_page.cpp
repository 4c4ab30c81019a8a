// The shard-and-merge commands the command's page shows (GNU parallel,
// xargs, the Slurm job array) run as written and give the files of one
// unsharded batch.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "cli/cli_support.hpp"
#include "support/scratch_dir.hpp"

namespace tonguescan::testing {
namespace {

namespace fs = std::filesystem;

// The command page's indented command line that starts with `start`,
// without its indent; empty when there is none.
std::string page_line(const std::string& start) {
  std::ifstream in(fs::path(TONGUESCAN_SOURCE_DIR) / "docs" / "command.md");
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("    " + start, 0) == 0) return line.substr(4);
  }
  return "";
}

std::map<std::string, std::string> outputs(const fs::path& dir) {
  auto files = snapshot(dir);
  std::erase_if(files, [](const auto& f) { return f.first.rfind("climatology.tsv", 0) == 0; });
  return files;
}

class CommandPageShards : public ::testing::Test {
 protected:
  void SetUp() override {
    auto runs = mixed_runs(initial_.path(), false);
    const auto once = runs;
    runs.insert(runs.end(), once.begin(), once.end());
    initial_.write("climatology.tsv", manifest_text(runs));
    copy_dir(initial_.path(), unsharded_.path());
    tonguescan(unsharded_.path(), "batch --quiet --sense out climatology.tsv");
    expected_ = outputs(unsharded_.path());
    path_ = "PATH=" + fs::path(TONGUESCAN_EXE).parent_path().string() + ":$PATH";
  }

  // Runs a shell command line in a copy of the inputs; the files it leaves.
  std::map<std::string, std::string> run(const std::string& line) {
    ScratchDir dir;
    copy_dir(initial_.path(), dir.path());
    run_command("cd " + dir.path().string() + " && export " + path_ + " && " + line + " >/dev/null 2>&1");
    return outputs(dir.path());
  }

  ScratchDir initial_, unsharded_;
  std::map<std::string, std::string> expected_;
  std::string path_;
};

TEST_F(CommandPageShards, Xargs) {
  const std::string line = page_line("seq 4 | xargs");
  ASSERT_NE(line, "");
  EXPECT_EQ(differences(run(line), expected_), "");
}

TEST_F(CommandPageShards, GnuParallel) {
  if (run_command("command -v parallel >/dev/null") != 0) GTEST_SKIP() << "GNU parallel is not installed";
  const std::string line = page_line("parallel ");
  ASSERT_NE(line, "");
  // parallel's notice about citations goes to standard error; --will-cite
  // is not part of the line users copy.
  EXPECT_EQ(differences(run(line), expected_), "");
}

// The array's tasks as Slurm starts them (its variables set), then the
// merge job's command.
TEST_F(CommandPageShards, SlurmArray) {
  const std::string submit = page_line("sbatch --dependency=afterany");
  const std::size_t wrap = submit.find("--wrap \"");
  ASSERT_NE(wrap, std::string::npos) << submit;
  const std::string merge = submit.substr(wrap + 8, submit.rfind('"') - wrap - 8);
  const std::string script = (fs::path(TONGUESCAN_SOURCE_DIR) / "examples/slurm/tonguescan-array.sh").string();
  // The script's arguments as the page's array line gives them.
  const std::string array = page_line("jobid=$(sbatch --parsable --array=1-16");
  const std::string args =
      array.substr(array.find("tonguescan-array.sh") + 19, array.rfind(')') - array.find("tonguescan-array.sh") - 19);
  ASSERT_EQ(args, " out climatology.tsv 16") << array;
  std::string tasks;
  for (int k = 16; k >= 1; --k) {
    // Task 7 as the page's resubmission starts it: an array of one task.
    const std::string count = k == 7 ? "1" : "16";
    tasks += "SLURM_ARRAY_TASK_ID=" + std::to_string(k) + " SLURM_ARRAY_TASK_COUNT=" + count +
             " SLURM_CPUS_PER_TASK=2 " + script + args + "; ";
  }
  EXPECT_EQ(differences(run(tasks + merge), expected_), "");
}

// The script refuses a task outside the shards and a missing or malformed
// count, before it runs anything.
TEST_F(CommandPageShards, SlurmArrayScriptRefusesWhatItCannotRun) {
  const std::string script = (fs::path(TONGUESCAN_SOURCE_DIR) / "examples/slurm/tonguescan-array.sh").string();
  const auto before = outputs(initial_.path());
  for (const std::string& call : {"SLURM_ARRAY_TASK_ID=17 " + script + " out climatology.tsv 16",
                                  "SLURM_ARRAY_TASK_ID=3 " + script + " out climatology.tsv",
                                  "SLURM_ARRAY_TASK_ID=3 " + script + " out climatology.tsv x"}) {
    ScratchDir dir;
    copy_dir(initial_.path(), dir.path());
    EXPECT_NE(run_command("cd " + dir.path().string() + " && export " + path_ + " && " + call + " 2>/dev/null"), 0)
        << call;
    EXPECT_EQ(differences(outputs(dir.path()), before), "") << call;
  }
}

}  // namespace
}  // namespace tonguescan::testing
