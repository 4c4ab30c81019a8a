#include "batch/same_file.hpp"

#include <sys/stat.h>

#include <filesystem>

namespace tonguescan::batch {

namespace {

std::filesystem::path resolved(const std::string& p) {
  std::error_code ec;
  // Absolute first: a relative name none of whose parts exists would stay
  // relative, and "x" would not match "./x".
  std::filesystem::path r = std::filesystem::weakly_canonical(std::filesystem::absolute(p, ec), ec);
  if (ec) return std::filesystem::absolute(p, ec).lexically_normal();
  return r;
}

}  // namespace

bool same_file(const std::string& a, const std::string& b) {
  if (a.empty() || b.empty()) return false;
  struct stat sa {
  }, sb{};
  const bool ea = ::stat(a.c_str(), &sa) == 0, eb = ::stat(b.c_str(), &sb) == 0;
  if (ea && eb) return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
  return resolved(a) == resolved(b);
}

bool inside_directory(const std::string& path, const std::string& dir) {
  if (path.empty() || dir.empty()) return false;
  std::string d = resolved(dir).string();
  const std::string p = resolved(path).string();
  while (d.size() > 1 && d.back() == '/') d.pop_back();
  return p.size() > d.size() + 1 && p.compare(0, d.size(), d) == 0 && p[d.size()] == '/';
}

}  // namespace tonguescan::batch
