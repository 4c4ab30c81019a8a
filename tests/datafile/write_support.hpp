#pragma once
// Helpers for the writing-side tests: the real ncdump as witness, ncgen for
// fixtures, and a fixture that keeps the process-wide option word and the
// standard output of each test apart.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "datafile/nc_call.hpp"
#include "support/scratch_dir.hpp"

namespace tonguescan::testing {

inline std::string shell_quote(const std::string& s) {
  std::string out = "'";
  for (char c : s) {
    if (c == '\'') out += "'\\''";
    else out += c;
  }
  return out + "'";
}

// Output of `ncdump <options> <path>`; fails the test when ncdump fails.
inline std::string ncdump(const std::string& options, const std::filesystem::path& path) {
  std::string out;
  int rc = run_command("ncdump " + options + " " + shell_quote(path.string()) + " 2>&1", &out);
  EXPECT_EQ(rc, 0) << out;
  return out;
}

// Writes a classic netCDF file from CDL text with ncgen.
inline std::filesystem::path ncgen(const ScratchDir& dir, const std::string& name, const std::string& cdl) {
  std::filesystem::path cdl_path = dir.write(name + ".cdl", cdl);
  std::filesystem::path nc_path = dir / name;
  std::string out;
  int rc = run_command("ncgen -k classic -o " + shell_quote(nc_path.string()) + " " + shell_quote(cdl_path.string()) +
                           " 2>&1",
                       &out);
  EXPECT_EQ(rc, 0) << out;
  return nc_path;
}

// Each test starts with the option word at its process-start value and gets
// it back afterwards, whatever the routines under test left behind.
class DataFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = nc::get_options();
    nc::set_options(nc::fatal | nc::verbose);
  }
  void TearDown() override { nc::set_options(saved_); }

  ScratchDir dir_;

 private:
  int saved_ = 0;
};

}  // namespace tonguescan::testing
