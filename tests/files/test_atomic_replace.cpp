// The one temp-then-rename of every writer: the final name holds the old
// bytes or the new ones, never a mix, and no temporary file stays behind.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <iterator>
#include <stdexcept>
#include <string>

#include "files/atomic_replace.hpp"
#include "support/scratch_dir.hpp"

namespace {

using tonguescan::files::PendingFile;
using tonguescan::files::rename_into_place;
using tonguescan::files::replace_file;
using tonguescan::testing::read_file;
using tonguescan::testing::ScratchDir;
namespace fs = std::filesystem;

std::string message_of(const std::function<void()>& f) {
  try {
    f();
  } catch (const std::runtime_error& e) {
    return e.what();
  }
  return "(no error)";
}

std::size_t entries(const fs::path& dir) {
  return static_cast<std::size_t>(std::distance(fs::directory_iterator(dir), fs::directory_iterator()));
}

TEST(ReplaceFile, NewAndExistingFilesHoldExactlyTheNewBytes) {
  ScratchDir dir;
  const std::string path = (dir / "table.csv").string();
  replace_file(path, "a,b\n1,2\n");
  EXPECT_EQ(read_file(path), "a,b\n1,2\n");
  replace_file(path, "x\n");  // shorter: no tail of the old file is left
  EXPECT_EQ(read_file(path), "x\n");
  replace_file(path, "");
  EXPECT_EQ(read_file(path), "");
  EXPECT_EQ(entries(dir.path()), 1u);
}

TEST(ReplaceFile, AFailedWriteLeavesTheOldFileAndNoTemporary) {
  ScratchDir dir;
  // The final name is a non-empty directory: the rename fails after the
  // temporary file was written.
  fs::create_directory(dir / "out");
  dir.write("out/keep", "kept");
  const std::string path = (dir / "out").string();
  EXPECT_EQ(message_of([&] { replace_file(path, "new"); }).rfind(path + ": cannot be written (", 0), 0u);
  EXPECT_EQ(read_file(dir / "out" / "keep"), "kept");
  EXPECT_FALSE(fs::exists(tonguescan::files::part_name(path)));

  // A directory that does not exist: nothing is made.
  const std::string nowhere = (dir / "absent" / "t.csv").string();
  EXPECT_EQ(message_of([&] { replace_file(nowhere, "new"); }).rfind(nowhere + ": cannot be written (", 0), 0u);
  EXPECT_EQ(entries(dir.path()), 1u);
}

TEST(PendingFile, OnlyACommitReplacesTheFile) {
  ScratchDir dir;
  const std::string path = dir.write("contours", "old\n").string();
  {
    PendingFile out(path);
    out.write("new ");
    out.write("lines\n");
    EXPECT_EQ(read_file(path), "old\n");  // readers see the old file meanwhile
  }                                       // an error on the way: no commit
  EXPECT_EQ(read_file(path), "old\n");
  EXPECT_EQ(entries(dir.path()), 1u);
  {
    PendingFile out(path);
    out.write("new ");
    out.write("lines\n");
    out.commit();
  }
  EXPECT_EQ(read_file(path), "new lines\n");
  EXPECT_EQ(entries(dir.path()), 1u);
}

TEST(RenameIntoPlace, PutsTheTemporaryOverThePathOrSaysWhy) {
  ScratchDir dir;
  const std::string path = dir.write("out.nc", "old").string();
  const std::string temp = dir.write("out.nc.part", "new").string();
  rename_into_place(temp, path);
  EXPECT_EQ(read_file(path), "new");
  EXPECT_FALSE(fs::exists(temp));
  EXPECT_EQ(message_of([&] { rename_into_place(temp, path); }),
            path + ": cannot be renamed into place (" + std::strerror(ENOENT) + ")");
  EXPECT_EQ(read_file(path), "new");
}

}  // namespace
