/*
 * Puts each input into a file under one lazily made temporary directory, aborting on a failed
 * write so that no reader sees a partial file.
 */
#include "fuzz/fuzz_support.hpp"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

namespace tonguescan::fuzz {

const std::string& work_dir() {
  static const std::string dir = [] {
    std::string tmpl = (std::filesystem::temp_directory_path() / "tonguescan-fuzz-XXXXXX").string();
    // mkdtemp replaces the X's in place, so tmpl then holds the real name.
    if (mkdtemp(tmpl.data()) == nullptr) std::abort();
    return tmpl;
  }();
  return dir;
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
