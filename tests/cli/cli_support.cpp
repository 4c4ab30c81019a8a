/*
 * Prepares inputs for comparing the tonguescan command with the single programs, runs either side
 * and reports how the files they leave differ. mixed_runs fills a directory and returns the run
 * list, which manifest_text turns into the command's manifest and run_loop feeds to the programs
 * one by one through fort.10. Names are relative to the working directory, so two directories with
 * the same inputs can be compared by snapshot and differences.
 */
#include "cli/cli_support.hpp"

#include <fstream>
#include <sstream>

#include "support/scratch_dir.hpp"

namespace tonguescan::testing {

namespace fs = std::filesystem;

namespace {

// A single quote cannot be escaped inside single quotes, so each one closes the string, adds an
// escaped quote and reopens it: it's becomes 'it'\''s'.
std::string quoted_shell(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// The same records in the southern hemisphere.
std::string mirrored(const std::string& text, bool inside) {
  // Field positions count from 0 and depend on the record layout of the sense. Lines too short to
  // hold a latitude are dropped, and fields are rejoined with single spaces.
  const std::size_t hem_field = inside ? 1 : 4;
  const std::size_t lat_field = inside ? 5 : 8;
  std::istringstream in(text);
  std::string line, out;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::vector<std::string> f;
    for (std::string w; fields >> w;) f.push_back(w);
    if (f.size() <= lat_field) continue;
    f[hem_field] = "sh";
    // Flips the sign as text, so the digits stay exactly as printed: 45.0 becomes -45.0 and -45.0
    // becomes 45.0.
    f[lat_field] = f[lat_field][0] == '-' ? f[lat_field].substr(1) : "-" + f[lat_field];
    for (std::size_t k = 0; k < f.size(); ++k) out += (k ? " " : "") + f[k];
    out += '\n';
  }
  return out;
}

}  // namespace

std::vector<ManifestRun> mixed_runs(const fs::path& dir, bool inside) {
  const fs::path example = fs::path(TONGUESCAN_SOURCE_DIR) / "examples" / (inside ? "k5_day6_in" : "k5_day6_out");
  const std::string text = read_file(example / "contours.txt");
  std::ofstream(dir / "c.txt") << text;
  std::ofstream(dir / "s.txt") << mirrored(text, inside);
  const std::string out = inside ? "d.nc" : "list.txt";
  // Tests pick runs by index and expect failures at fixed manifest lines, so changing this order
  // means changing them too.
  std::vector<ManifestRun> runs{
      {"c.txt", out, "nh", 320},        {"s.txt", out, "sh", 320},
      {"c.txt", out, "nh", 7},          {"missing.txt", out, "nh", 320},
      {"c.txt", "no/dir/x", "nh", 320}, {"s.txt", inside ? "e.nc" : "other.txt", "sh", 320},
      {"c.txt", out, "NH", 320},        {"c.txt", inside ? "f.nc" : out, "nh", 320},
  };
  const fs::path shared = shared_data_dir();
  const fs::path k1 = shared / (inside ? "bench_k5_1k_nh_in" : "bench_k5_1k_nh_out");
  // The empty test matters because k1 would otherwise be a relative path, looked up in the current
  // directory.
  if (!shared.empty() && fs::exists(k1 / "contours.txt")) {
    fs::copy_file(k1 / "contours.txt", dir / "k1.txt");
    std::ifstream f10(k1 / "fort.10");
    std::string l1, l2, hem;
    int level = 0;
    // The first two lines hold the file names, which are replaced below; only the hemisphere and
    // level that follow are used.
    std::getline(f10, l1);
    std::getline(f10, l2);
    f10 >> hem >> level;
    runs.push_back({"k1.txt", out, hem, level});
    runs.push_back({"k1.txt", inside ? "k1.nc" : "k1_cells.txt", hem, level});
  }
  // A cell list that held lines before the batch.
  if (!inside) std::ofstream(dir / out) << "an earlier line\n";
  return runs;
}

std::string manifest_text(const std::vector<ManifestRun>& runs, const std::vector<std::string>& extra_lines) {
  std::string m = "# contour\toutput\themisphere\tlevel\n\n";
  std::size_t k = 0;
  for (const ManifestRun& r : runs) {
    m += r.contour + "\t" + r.output + "\t" + r.hem + "\t" + std::to_string(r.level) + "\n";
    if (k < extra_lines.size()) m += extra_lines[k++] + "\n";
  }
  return m;
}

std::string run_loop(const fs::path& dir, bool inside, const std::vector<ManifestRun>& runs) {
  const std::string exe = inside ? TONGUESCAN_IN_EXE : TONGUESCAN_OUT_EXE;
  std::string all;
  for (const ManifestRun& r : runs) {
    // tonguescan_out reads its names as free-format values: quoted, so that
    // a slash is part of the name.
    const std::string q = inside ? "" : "'";
    // The temporary stream closes at the end of this statement, so fort.10 is complete before the
    // program starts. Each run overwrites the previous one's file.
    std::ofstream(dir / "fort.10") << q << r.contour << q << "\n"
                                   << q << r.output << q << "\n"
                                   << r.hem << "\n"
                                   << r.level << "\n";
    std::string out;
    run_command("cd " + quoted_shell(dir.string()) + " && " + quoted_shell(exe) + " 2>/dev/null", &out);
    all += out;
  }
  fs::remove(dir / "fort.10");
  return all;
}

// Standard error goes through a file to keep it apart from the captured standard output. args and
// env reach the shell unquoted, so they may hold several words, and env applies to the command,
// not to cd.
CommandResult tonguescan(const fs::path& dir, const std::string& args, const std::string& env) {
  const fs::path err = dir / ".stderr";
  std::string out;
  const int status = run_command("cd " + quoted_shell(dir.string()) + " && " + env + " " +
                                     quoted_shell(TONGUESCAN_EXE) + " " + args + " 2>" + quoted_shell(err.string()),
                                 &out);
  std::string e = read_file(err);
  fs::remove(err);
  return {status, out, e};
}

std::map<std::string, std::string> snapshot(const fs::path& dir) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    if (!entry.is_regular_file()) continue;
    const std::string name = fs::relative(entry.path(), dir).string();
    // The prefix test also leaves out names such as manifest.journal, but only at the top level,
    // since name includes the subdirectory.
    if (name == "fort.10" || name.rfind("manifest", 0) == 0 || name == ".stderr") continue;
    files[name] = read_file(entry.path());
  }
  return files;
}

// The first pass finds unexpected and changed files, the second those missing from got. Contents
// are compared, so two files of equal size can still be reported.
std::string differences(const std::map<std::string, std::string>& got,
                        const std::map<std::string, std::string>& expected) {
  std::string d;
  for (const auto& [name, bytes] : got) {
    const auto it = expected.find(name);
    if (it == expected.end()) {
      d += name + " (not expected) ";
    } else if (it->second != bytes) {
      d += name + " (" + std::to_string(bytes.size()) + " bytes, expected " + std::to_string(it->second.size()) + ") ";
    }
  }
  for (const auto& [name, bytes] : expected) {
    if (got.count(name) == 0) d += name + " (missing) ";
  }
  return d;
}

// Without overwrite_existing, a file already present in the target would make the copy throw.
// Files found only in the target stay.
void copy_dir(const fs::path& from, const fs::path& to) {
  fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
}

}  // namespace tonguescan::testing
