#pragma once
// Helpers for the writing-side tests: the real ncdump as witness, ncgen for
// fixtures, and fixtures that keep the process-wide option word, the
// working directory and the files of each test apart.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "datafile/options.hpp"
#include "support/scratch_dir.hpp"

namespace tonguescan::testing {

inline std::string shell_quote(const std::string& s) {
  std::string out = "'";
  for (char c : s) {
    if (c == '\'')
      out += "'\\''";
    else
      out += c;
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

// The data of one variable as `ncdump -p 9,17` prints it (enough digits to
// give each float back exactly): one token per value, "_" for a fill value.
inline std::vector<std::string> ncdump_values(const std::filesystem::path& path, const std::string& var) {
  const std::string out = ncdump("-p 9,17 -v " + var, path);
  const std::size_t data = out.find("\ndata:\n");
  if (data == std::string::npos) return {};
  const std::string key = "\n " + var + " =";
  const std::size_t at = out.find(key, data);
  if (at == std::string::npos) return {};
  const std::size_t end = out.find(';', at);
  std::vector<std::string> values;
  std::string token;
  for (char c : out.substr(at + key.size(), end - at - key.size())) {
    if (c == ',' || c == ' ' || c == '\n' || c == '\t') {
      if (!token.empty()) values.push_back(token);
      token.clear();
    } else {
      token += c;
    }
  }
  if (!token.empty()) values.push_back(token);
  return values;
}

// A token of ncdump_values as a float ("NaNf" and the like included).
inline float dumped_float(const std::string& token) { return std::strtof(token.c_str(), nullptr); }

// ncdump_values as floats; a fill value ("_") reads as 0.
inline std::vector<float> ncdump_floats(const std::filesystem::path& path, const std::string& var) {
  std::vector<float> values;
  for (const std::string& token : ncdump_values(path, var)) values.push_back(dumped_float(token));
  return values;
}

// The start of what `ncdump` prints of a constants file: its name, the
// dimensions nx, ny, nz and the twenty variables in the order of the
// layout, up to the blank line after "data:".
inline std::string constants_cdl_head(const std::string& cdl_name, int nx, int ny, int nz) {
  return "netcdf " + cdl_name +
         " {\n"
         "dimensions:\n"
         "\tnx = " +
         std::to_string(nx) + " ;\n\tny = " + std::to_string(ny) + " ;\n\tnz = " + std::to_string(nz) +
         " ;\n"
         "variables:\n"
         "\tfloat pollon ;\n\tfloat pollat ;\n"
         "\tfloat aklev(nz) ;\n\tfloat bklev(nz) ;\n\tfloat aklay(nz) ;\n\tfloat bklay(nz) ;\n"
         "\tfloat lonmin ;\n\tfloat lonmax ;\n\tfloat latmin ;\n\tfloat latmax ;\n"
         "\tfloat dellon ;\n\tfloat dellat ;\n"
         "\tint starty ;\n\tint startm ;\n\tint startd ;\n\tint starth ;\n\tint starts ;\n"
         "\tint dattyp ;\n\tint datver ;\n\tint cstver ;\n"
         "data:\n\n";
}

// Writes a classic netCDF file from CDL text with ncgen.
inline std::filesystem::path ncgen(const ScratchDir& dir, const std::string& name, const std::string& cdl) {
  std::filesystem::path cdl_path = dir.write(name + ".cdl", cdl);
  std::filesystem::path nc_path = dir / name;
  std::string out;
  int rc = run_command(
      "ncgen -k classic -o " + shell_quote(nc_path.string()) + " " + shell_quote(cdl_path.string()) + " 2>&1", &out);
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

// DataFileTest with the scratch directory as working directory for the
// whole test, so that files are named as a program names them.
class DataFileTestInDir : public DataFileTest {
 protected:
  void SetUp() override {
    DataFileTest::SetUp();
    here_.emplace(dir_.path());
  }
  void TearDown() override {
    here_.reset();
    DataFileTest::TearDown();
  }

 private:
  std::optional<WorkingDir> here_;
};

}  // namespace tonguescan::testing
