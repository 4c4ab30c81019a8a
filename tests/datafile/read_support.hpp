#pragma once
// Helpers shared by the reader tests of datafile/ and datafile_extra/, on top
// of write_support.hpp (ncgen, ncdump, DataFileTest): independent checks
// through the netCDF C library itself and capture of what a routine prints.
#include <gtest/gtest.h>
#include <netcdf.h>

#include <array>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "datafile/lifecycle.hpp"
#include "datafile/options.hpp"
#include "datafile/putdat.hpp"
#include "datafile/putdef.hpp"
#include "read_fixtures.hpp"
#include "support/scratch_dir.hpp"
#include "write_support.hpp"

namespace tonguescan::testing {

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

// An option word a caller might hold: neither 0 nor 2 (so that "restored"
// and "left at 2" differ), and without the fatal bit.
inline constexpr int caller_option = nc::verbose | 4;

// Filler for caller arrays, to see what a routine wrote.
inline constexpr float untouched = -12345.0f;

// The 12 values of "T" at time index n (x fastest, then y, then level), or
// of level k alone (6 values) when k > 0, as cdl_series and write_series
// store them.
inline std::vector<float> series_slice(int n, int k = 0) {
  std::vector<float> v;
  for (int kk = 1; kk <= 2; ++kk) {
    if (k != 0 && kk != k) continue;
    for (int j = 1; j <= 2; ++j)
      for (int i = 1; i <= 3; ++i) v.push_back(series_value(i, j, kk, n));
  }
  return v;
}

// The library's own writer: "T" on 3 x 2 x 2 points with putdef, slice n at
// times[n-1] with putdat (times must differ), in a file made by crecdf.
inline void write_series(const std::filesystem::path& path, const std::vector<float>& times) {
  const std::array<float, 4> lo{-10.0f, 30.0f, 1000.0f, 0.0f};
  const std::array<float, 4> hi{10.0f, 40.0f, 800.0f, 18.0f};
  int id = -1, ierr = -1;
  crecdf(path.string(), id, lo, hi, 4, "series_cst", ierr);
  ASSERT_EQ(ierr, 0);
  const std::array<int, 4> dims{3, 2, 2, 0};
  const std::array<float, 4> stag{0.0f, 0.0f, 0.5f, 0.0f};
  putdef(id, "T", 4, -999.99f, dims, lo, hi, stag, ierr);
  ASSERT_EQ(ierr, 0);
  for (std::size_t n = 1; n <= times.size(); ++n) {
    putdat(id, "T", times[n - 1], 0, series_slice(static_cast<int>(n)), ierr);
    ASSERT_EQ(ierr, 0);
  }
  clscdf(id, ierr);
  ASSERT_EQ(ierr, 0);
}

// Opens a file read-only with the library's own open (option word left at 2).
inline int open_read_only(const std::filesystem::path& path) {
  int id = -1, ierr = -1;
  cdfopn(path.string(), id, ierr);
  EXPECT_EQ(ierr, 0) << path;
  return id;
}

inline int open_writable(const std::filesystem::path& path) {
  int id = -1, ierr = -1;
  cdfwopn(path.string(), id, ierr);
  EXPECT_EQ(ierr, 0) << path;
  return id;
}

// What a failing read must show: the lines it prints, its ierr (exact value)
// and whether the file is still open afterwards.
struct ReadFailure {
  std::string out;
  int ierr;
  bool open_after;
};

// Makes a file from cdl in dir, opens it read-only and runs
// read(file_id, data, ierr) with data holding room untouched values and the
// caller's option word at caller_option. Checks the expected failure, that
// data was not written (only a successful read writes it) and that the
// option word is left at 2; closes the file if it is still open.
template <class Read>
void expect_read_failure(const ScratchDir& dir, const std::string& cdl, std::size_t room, const ReadFailure& expected,
                         Read&& read) {
  const auto path = ncgen(dir, "f.nc", cdl);
  int id = open_read_only(path);
  std::vector<float> data(room, untouched);
  int ierr = -99;
  nc::set_options(caller_option);
  const std::string out = stdout_of([&] { read(id, std::span<float>(data), ierr); });
  EXPECT_EQ(out, expected.out);
  EXPECT_EQ(ierr, expected.ierr);
  EXPECT_EQ(is_open(id), expected.open_after);
  EXPECT_EQ(data, std::vector<float>(room, untouched)) << "data is written only by a successful read";
  EXPECT_EQ(nc::get_options(), nc::verbose);
  if (is_open(id)) nc_close(id);
}

}  // namespace tonguescan::testing
