/*
 * Writes a text to a sibling file and moves it into place only after write, flush and close have
 * all succeeded.
 */
#include "climatology/replace_file.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace tonguescan::climatology {

void replace_file(const std::string& path, const std::string& text) {
  const std::string temp = path + ".part";
  std::FILE* f = std::fopen(temp.c_str(), "wb");
  if (f == nullptr) throw std::runtime_error(path + ": cannot be written (" + std::strerror(errno) + ")");
  bool bad = !text.empty() && std::fwrite(text.data(), 1, text.size(), f) != text.size();
  // The call stands before bad, so that short-circuiting cannot skip the flush or the close after
  // a failed write.
  bad = std::fflush(f) != 0 || bad;
  bad = std::fclose(f) != 0 || bad;
  if (bad || std::rename(temp.c_str(), path.c_str()) != 0) {
    // Copied before std::remove can change errno.
    const std::string why = std::strerror(errno);
    std::remove(temp.c_str());
    throw std::runtime_error(path + ": cannot be written (" + why + ")");
  }
}

}  // namespace tonguescan::climatology
