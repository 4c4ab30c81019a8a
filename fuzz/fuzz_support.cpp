#include "fuzz/fuzz_support.hpp"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

namespace tonguescan::fuzz {

namespace {

// Removed when the process ends normally (the fuzzing run's time or count
// is up), so that runs in CI leave no directory behind; a crash keeps it
// with the input that caused it.
struct WorkDir {
  std::string path;
  WorkDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "tonguescan-fuzz-XXXXXX").string();
    if (mkdtemp(tmpl.data()) == nullptr) std::abort();
    path = tmpl;
  }
  ~WorkDir() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
};

}  // namespace

const std::string& work_dir() {
  static const WorkDir dir;
  return dir.path;
}

std::string write_input(const std::string& name, const std::uint8_t* data, std::size_t size) {
  const std::string path = work_dir() + "/" + name;
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) std::abort();
  if (size > 0 && std::fwrite(data, 1, size, f) != size) std::abort();
  // Buffered bytes may reach the file only here, so a write error can first show now.
  if (std::fclose(f) != 0) std::abort();
  return path;
}

}  // namespace tonguescan::fuzz
