#pragma once
// A fresh directory per test, removed afterwards, so that tests never see each
// other's files and never write into the source tree.
#include <filesystem>
#include <string>

namespace tonguescan::testing {

class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

  // Writes text to a file in the directory and returns its path.
  std::filesystem::path write(const std::string& name, const std::string& text) const;

 private:
  std::filesystem::path path_;
};

// Changes the working directory for the lifetime of the object.
class WorkingDir {
 public:
  explicit WorkingDir(const std::filesystem::path& dir);
  ~WorkingDir();
  WorkingDir(const WorkingDir&) = delete;
  WorkingDir& operator=(const WorkingDir&) = delete;

 private:
  std::filesystem::path previous_;
};

std::string read_file(const std::filesystem::path& path);

// Runs a shell command, returns its exit status and (if wanted) its standard output.
int run_command(const std::string& command, std::string* out = nullptr);

// The directory of realistic cases, or an empty path when it is absent.
std::filesystem::path shared_data_dir();

}  // namespace tonguescan::testing
