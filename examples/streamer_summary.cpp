// Summary of a streamer file written by tonguescan_in: its variables and
// domain, the grid from its constants file, and how many cells each
// streamer marks at time 0.
//
//   streamer_summary <data file>
//
// Exit status 0 after the summary, 1 when the file cannot be read (one line
// on standard error says which step failed).
#include <charconv>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "datafile/getdat.hpp"
#include "datafile/lifecycle.hpp"
#include "datafile/options.hpp"
#include "datafile/readcdf.hpp"
#include "datafile_extra/getdim.hpp"
#include "datafile_extra/getgrid.hpp"
#include "datafile_extra/getpole.hpp"

namespace {

using namespace tonguescan;

// Shortest form that reads back as the same float, whatever the locale.
std::string num(float v) {
  char buf[32];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
  return ec == std::errc{} ? std::string(buf, end) : "?";
}

int failed(const std::string& step) {
  std::fprintf(stderr, "streamer_summary: %s\n", step.c_str());
  return 1;
}

// The constants name is stored as the writer gave it, relative to the
// writer's working directory; beside the data file is the usual other place.
std::string find_constants_file(const std::string& stored, const std::filesystem::path& data_file) {
  namespace fs = std::filesystem;
  std::error_code ec;
  if (fs::exists(stored, ec)) return stored;
  const fs::path beside = data_file.parent_path() / fs::path(stored).filename();
  if (fs::exists(beside, ec)) return beside.string();
  return stored;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: streamer_summary <data file>\n");
    return 1;
  }
  const std::string path = argv[1];
  // Let the library report failures instead of ending the process.
  nc::set_options(nc::verbose);

  int file_id = -1, ndim = 0, var_count = 0, ierr = 0;
  float dom_min[4] = {}, dom_max[4] = {};
  TextFieldList names(64, 80);
  PaddedText<80> constants_name;
  readcdf(path, file_id, dom_min, dom_max, ndim, names, var_count, constants_name.field(), ierr);
  // A missing constants name is reported below; everything else is fatal.
  if (file_id == -1 || ierr == 11) return failed("cannot read the data file " + path);

  std::printf("file: %s\n", path.c_str());
  std::printf("variables (%d):", var_count);
  for (int i = 0; i < var_count; ++i) std::printf(" %s", std::string(names.trimmed(i)).c_str());
  std::printf("\n");
  static const char axis[] = "xyza";
  std::printf("domain:");
  for (int i = 0; i < ndim && i < 3; ++i) {
    std::printf("%s %c %s to %s", i == 0 ? "" : ",", axis[i], num(dom_min[i]).c_str(), num(dom_max[i]).c_str());
  }
  std::printf("\n");

  int nx = 0, ny = 0, nz = 0;
  getdim(file_id, "STREAMER", nx, ny, nz, ierr);
  if (ierr != 0) return failed("no variable STREAMER in " + path);
  // The header's sizes are a claim: a grid needs 4 bytes a cell in the file
  // (the library refuses a file cut short, but a header may claim a grid
  // and hold no record of it).
  std::error_code size_error;
  const auto file_bytes = std::filesystem::file_size(path, size_error);
  const auto cells_claimed = static_cast<unsigned long long>(nx > 0 ? nx : 0) *
                             static_cast<unsigned long long>(ny > 0 ? ny : 0) *
                             static_cast<unsigned long long>(nz > 0 ? nz : 0);
  if (size_error || cells_claimed == 0 || cells_claimed > file_bytes / 4) {
    return failed("STREAMER claims " + std::to_string(nx) + " x " + std::to_string(ny) + " x " + std::to_string(nz) +
                  " cells, more than " + path + " holds");
  }
  std::vector<float> field(static_cast<std::size_t>(cells_claimed));
  getdat(file_id, "STREAMER", 0.0f, 0, field, ierr);
  if (ierr != 0) return failed("cannot read STREAMER at time 0");
  clscdf(file_id, ierr);

  const std::string cst = find_constants_file(std::string(constants_name.trimmed()), path);
  std::printf("constants file: %s\n", cst.c_str());
  int cst_id = -1;
  cdfopn(cst, cst_id, ierr);
  if (ierr != 0) return failed("cannot open the constants file " + cst);
  float dellon = 0.0f, dellat = 0.0f, pollon = 0.0f, pollat = 0.0f;
  getgrid(cst_id, dellon, dellat, ierr);
  if (ierr == 0) getpole(cst_id, pollon, pollat, ierr);
  if (ierr != 0) return failed("cannot read the grid from " + cst);
  clscdf(cst_id, ierr);
  std::printf("grid: %d x %d points, spacing %s x %s degrees, from lon %s lat %s, pole at lon %s lat %s\n", nx, ny,
              num(dellon).c_str(), num(dellat).c_str(), num(dom_min[0]).c_str(), num(dom_min[1]).c_str(),
              num(pollon).c_str(), num(pollat).c_str());

  // Cells hold 0 or the number of their streamer; streamers are numbered
  // 1, 2, ... and a number can have no cell left after gridding. The work
  // follows the cells the file holds, not the numbers they claim: a long
  // run of numbers without cells is one line.
  std::map<long, long> cells;
  long other = 0;
  for (float v : field) {
    if (v == 0.0f) continue;
    if (!(v >= 0.5f && v < 2147483647.0f)) {
      ++other;
      continue;
    }
    ++cells[std::lroundf(v)];
  }
  const long highest = cells.empty() ? 0 : cells.rbegin()->first;
  std::printf("streamers: %ld\n", highest);
  constexpr long longest_listed_gap = 10;
  long next = 1;
  for (const auto& [n, count] : cells) {
    if (n - next > longest_listed_gap) {
      std::printf("  streamers %ld to %ld: 0 cells\n", next, n - 1);
    } else {
      for (long k = next; k < n; ++k) std::printf("  streamer %ld: 0 cells\n", k);
    }
    std::printf("  streamer %ld: %ld %s\n", n, count, count == 1 ? "cell" : "cells");
    next = n + 1;
  }
  if (other > 0) std::printf("cells holding no streamer number: %ld\n", other);
  return 0;
}
