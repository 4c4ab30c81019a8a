/*
 * Gives tests a private place on disk and a way to run programs and read their output. A scratch
 * directory lives as long as its object and is deleted with its contents; the working directory is
 * switched and put back in the same way. Failed setup throws, while both destructors ignore
 * errors, since throwing there would end the program.
 */
#include "support/scratch_dir.hpp"

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace tonguescan::testing {

namespace fs = std::filesystem;

ScratchDir::ScratchDir() {
  std::string tmpl = (fs::temp_directory_path() / "tonguescan-test-XXXXXX").string();
  // mkdtemp replaces the X's in place, so it needs a writable buffer, and `tmpl` then holds the
  // real name.
  if (mkdtemp(tmpl.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = tmpl;
}

ScratchDir::~ScratchDir() {
  std::error_code ec;
  fs::remove_all(path_, ec);
}

fs::path ScratchDir::write(const std::string& name, const std::string& text) const {
  fs::path p = path_ / name;
  std::ofstream out(p, std::ios::binary);
  out << text;
  if (!out) throw std::runtime_error("cannot write " + p.string());
  return p;
}

WorkingDir::WorkingDir(const fs::path& dir) : previous_(fs::current_path()) { fs::current_path(dir); }

WorkingDir::~WorkingDir() {
  std::error_code ec;
  fs::current_path(previous_, ec);
}

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

int run_command(const std::string& command, std::string* out) {
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return -1;
  std::string text;
  char buf[4096];
  size_t got;
  while ((got = fread(buf, 1, sizeof buf, pipe)) > 0) text.append(buf, got);
  int status = pclose(pipe);
  if (out != nullptr) *out = text;
  // A shell ended by a signal has no exit status and gives -1, as a failed popen does.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

fs::path shared_data_dir() {
  fs::path p = TONGUESCAN_SHARED_DATA;
  std::error_code ec;
  if (fs::is_directory(p / "syn_k5_d06_nh_in", ec)) return fs::canonical(p);
  return {};
}

}  // namespace tonguescan::testing
