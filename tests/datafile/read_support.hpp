#pragma once
// Helpers shared by the reader tests of datafile/ and datafile_extra/: files
// made with the real ncgen from CDL text, independent checks through the
// netCDF C library itself, and capture of what a routine prints.
#include <gtest/gtest.h>
#include <netcdf.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/scratch_dir.hpp"

namespace tonguescan::testing {

// Writes cdl to <name>.cdl in dir and turns it into <name> with ncgen.
inline std::filesystem::path make_nc(const ScratchDir& dir, const std::string& name, const std::string& cdl) {
  std::filesystem::path cdl_path = dir.write(name + ".cdl", cdl);
  std::filesystem::path nc_path = dir / name;
  std::string out;
  int rc = run_command("ncgen -o '" + nc_path.string() + "' '" + cdl_path.string() + "' 2>&1", &out);
  EXPECT_EQ(rc, 0) << "ncgen failed on " << name << ":\n" << out;
  return nc_path;
}

// The header and data of a file as ncdump prints them (first line dropped,
// since it names the file).
inline std::string ncdump(const std::filesystem::path& path, const std::string& flags = "") {
  std::string out;
  int rc = run_command("ncdump " + flags + " '" + path.string() + "' 2>&1", &out);
  EXPECT_EQ(rc, 0) << out;
  auto nl = out.find('\n');
  return nl == std::string::npos ? out : out.substr(nl + 1);
}

// True while id names an open file. Checked right after the routine under
// test, before anything else could reuse the identifier.
inline bool is_open(int id) {
  int ndims = 0;
  return nc_inq_ndims(id, &ndims) == NC_NOERR;
}

// Opens a file with the C library directly (witness side); closes it at the end.
class Witness {
 public:
  explicit Witness(const std::filesystem::path& path) {
    EXPECT_EQ(nc_open(path.c_str(), NC_NOWRITE, &id_), NC_NOERR) << path;
  }
  ~Witness() {
    if (id_ >= 0) nc_close(id_);
  }
  Witness(const Witness&) = delete;
  Witness& operator=(const Witness&) = delete;
  int id() const { return id_; }

 private:
  int id_ = -1;
};

// Standard output of the code run inside, as text.
template <class F>
std::string stdout_of(F&& f) {
  ::testing::internal::CaptureStdout();
  f();
  fflush(stdout);
  return ::testing::internal::GetCapturedStdout();
}

// A blank-padded text field of the given length holding text.
inline std::string field(const std::string& text, size_t length) {
  std::string s = text.substr(0, length);
  s.resize(length, ' ');
  return s;
}

// The significant part of a blank-padded field.
inline std::string trimmed(std::string_view f) {
  size_t end = f.size();
  while (end > 0 && (f[end - 1] == ' ' || f[end - 1] == '\0')) --end;
  return std::string(f.substr(0, end));
}

}  // namespace tonguescan::testing
