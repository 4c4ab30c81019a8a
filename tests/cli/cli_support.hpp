#pragma once
// Shared pieces of the command's tests: inputs in a scratch directory, a
// manifest, the sequential loop of the real programs as the witness, and a
// snapshot of every file a batch leaves.

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace tonguescan::testing {

struct ManifestRun {
  std::string contour, output, hem;
  int level;
};

// Copies the example contours of the sense into dir as c.txt, a southern
// mirror of them (latitudes negated, code sh) as s.txt, and, when the shared
// data is present, a 1000-point case as k1.txt; returns the runs that
// exercise them (both hemispheres, empty selections, failures, several runs
// appending to one cell list or writing one data file).
std::vector<ManifestRun> mixed_runs(const std::filesystem::path& dir, bool inside);

std::string manifest_text(const std::vector<ManifestRun>& runs, const std::vector<std::string>& extra_lines = {});

// The witness: each run by the real program (tonguescan_in or
// tonguescan_out) with its own fort.10, in order; their standard output.
std::string run_loop(const std::filesystem::path& dir, bool inside, const std::vector<ManifestRun>& runs);

struct CommandResult {
  int status;
  std::string out, err;
};
// Runs the tonguescan command with `args` in `dir`.
CommandResult tonguescan(const std::filesystem::path& dir, const std::string& args, const std::string& env = "");

// Every regular file of dir (names relative) except fort.10, manifests and
// journals, with its bytes.
std::map<std::string, std::string> snapshot(const std::filesystem::path& dir);

// Names of the files that differ between two snapshots (absent from one,
// or other bytes); empty when they are the same. Short enough for a test
// failure message, unlike the snapshots themselves.
std::string differences(const std::map<std::string, std::string>& got,
                        const std::map<std::string, std::string>& expected);

// Copies every file of `from` into `to`.
void copy_dir(const std::filesystem::path& from, const std::filesystem::path& to);

}  // namespace tonguescan::testing
