// tonguescan merge: joins the cell lists of a sharded batch, in shard order,
// onto their outputs, so that the result is that of one unsharded batch; and
// the shards' metrics tables onto one.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "batch/journal.hpp"
#include "batch/manifest.hpp"
#include "batch/shard.hpp"
#include "batch/test_kill.hpp"
#include "cli/command.hpp"
#include "cli/option_checks.hpp"
#include "driver/errors.hpp"
#include "files/atomic_replace.hpp"
#include "measures/csv_table.hpp"

namespace tonguescan::cli {

namespace {

using namespace tonguescan::batch;

// For the tests (batch/test_kill.hpp): "after-record" ends the merge when the
// joined file's size is in its journal and the file not yet in place,
// "after-rename" when it is in place and the shard files are not yet removed.
void kill_for_tests(const char* point, std::size_t k) {
  static const std::optional<TestKillPoint> at = TestKillPoint::from_environment();
  if (at && at->is(point, k)) TestKillPoint::now();
}

std::int64_t size_of(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return -1;
  return static_cast<std::int64_t>(st.st_size);
}

// Copies `from` (absent: nothing) to the end of `out`.
void copy_into(const std::string& from, std::ofstream& out, const std::string& to) {
  std::ifstream in(from, std::ios::binary);
  if (!in) {
    if (errno == ENOENT) return;
    throw std::runtime_error("cannot open \"" + from + "\": " + std::strerror(errno));
  }
  char buf[1 << 16];
  while (in.read(buf, sizeof buf) || in.gcount() > 0) {
    out.write(buf, in.gcount());
    if (!out) throw std::runtime_error("cannot write \"" + to + "\": " + std::strerror(errno));
  }
  if (in.bad()) throw std::runtime_error("cannot read \"" + from + "\": " + std::strerror(errno));
}

// The merge's own journal: "<output number> <size of the joined file>" for
// each output whose joined file is about to replace it. A merge killed
// between that replacement and the removal of the shard files would, run
// again, join them a second time; the recorded size tells that the
// replacement happened (the joined file is longer than the output was,
// unless the shard files are all empty, when joining changes nothing).
class MergeJournal {
 public:
  explicit MergeJournal(std::string path) : path_(std::move(path)) {
    std::ifstream in(path_);
    std::size_t k = 0;
    std::int64_t size = 0;
    while (in >> k >> size) joined_[k] = size;
  }
  std::optional<std::int64_t> joined_size(std::size_t k) const {
    const auto it = joined_.find(k);
    if (it == joined_.end()) return std::nullopt;
    return it->second;
  }
  void record(std::size_t k, std::int64_t size) {
    {
      std::ofstream out(path_, std::ios::app);
      out << k << ' ' << size << '\n';
      out.flush();
      if (!out) throw std::runtime_error("cannot write \"" + path_ + "\": " + std::strerror(errno));
    }
    files::sync_file(path_);
    joined_[k] = size;
  }
  void remove() const { ::unlink(path_.c_str()); }

 private:
  std::string path_;
  std::map<std::size_t, std::int64_t> joined_;
};

std::string read_all(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot open \"" + path + "\": " + std::strerror(errno));
  std::ostringstream bytes;
  bytes << in.rdbuf();
  if (in.bad()) throw std::runtime_error("cannot read \"" + path + "\": " + std::strerror(errno));
  return bytes.str();
}

// The rows of the shards' metrics tables, in shard order and each without
// its header line, joined onto `metrics` (a new table gets the header), as
// the cell lists are: aside, then renamed over it, the joined size in the
// merge's journal under `key`.
void join_metrics(const std::string& metrics, int shards, MergeJournal& journal, std::size_t key) {
  const std::string header = csv_header();
  std::vector<std::string> parts;
  std::string missing;
  for (int s = 1; s <= shards; ++s) {
    const std::string part = shard_output(metrics, Shard{s, shards});
    if (size_of(part) >= 0) {
      parts.push_back(part);
    } else if (missing.empty()) {
      missing = part;
    }
  }
  if (parts.empty()) return;  // joined already
  const auto joined = journal.joined_size(key);
  if (!joined || size_of(metrics) != *joined) {
    if (!missing.empty()) throw std::runtime_error("metrics table \"" + missing + "\" of a shard is missing");
    std::string table = size_of(metrics) > 0 ? read_all(metrics) : header;
    if (table.compare(0, header.size(), header) != 0) {
      throw std::runtime_error("metrics file \"" + metrics +
                               "\" is not empty and does not start with the header line of the streamer table");
    }
    for (const std::string& part : parts) {
      const std::string bytes = read_all(part);
      if (bytes.compare(0, header.size(), header) != 0) {
        throw std::runtime_error("\"" + part + "\" does not start with the header line of the streamer table");
      }
      table.append(bytes, header.size());
    }
    const std::string temp = metrics + ".merging";
    {
      std::ofstream out(temp, std::ios::binary | std::ios::trunc);
      out.write(table.data(), static_cast<std::streamsize>(table.size()));
      out.flush();
      if (!out) throw std::runtime_error("cannot write \"" + temp + "\": " + std::strerror(errno));
    }
    files::sync_file(temp);
    journal.record(key, size_of(temp));
    files::rename_into_place(temp, metrics, true);
    kill_for_tests("after-rename", key);
  }
  for (const std::string& part : parts) {
    if (::unlink(part.c_str()) != 0 && errno != ENOENT) {
      throw std::runtime_error("cannot remove \"" + part + "\": " + std::strerror(errno));
    }
  }
}

// What a shard's journal says its cell lists hold: per output name (as
// the shard writes it), the size after the last run that appended to it.
using ShardSizes = std::map<std::string, std::int64_t>;

ShardSizes recorded_sizes(const Manifest& m, const JournalContents& j, Shard shard) {
  std::vector<std::string> names;
  std::set<std::string> seen;
  const auto [first, end] = shard_block(m.entries.size(), shard);
  for (std::size_t k = first; k < end && k < m.entries.size(); ++k) {
    const ManifestEntry& e = m.entries[k];
    if (!e.error.empty()) continue;
    const std::string name = shard_output(e.request.output_file, shard);
    if (seen.insert(name).second) names.push_back(name);
  }
  ShardSizes sizes;
  for (std::size_t k = 0; k < names.size(); ++k)
    sizes[names[k]] = k < j.header.initial_sizes.size() ? j.header.initial_sizes[k] : -1;
  for (const JournalRecord& r : j.records) {
    if (r.output >= 0 && static_cast<std::size_t>(r.output) < names.size() && r.size >= 0)
      sizes[names[static_cast<std::size_t>(r.output)]] = r.size;
  }
  return sizes;
}

int execute(int shards, const std::string& manifest_name, const std::string& metrics) {
  // The journals are those of the manifest file itself, as the batch keeps them.
  const std::string manifest_path = manifest_file(manifest_name);
  // The manifest says which outputs there are; every shard's journal must
  // show its block complete before anything is joined.
  std::string sense;
  std::uint64_t digest = 0;
  std::vector<JournalContents> journals;
  for (int k = 1; k <= shards; ++k) {
    const std::string journal = journal_path(manifest_path, k, shards);
    const auto j = read_journal(journal);
    if (!j || j->header.shards != shards || j->header.shard != k ||
        j->records.size() != j->header.end - j->header.first) {
      throw BadInputError("shard " + std::to_string(k) + " of " + std::to_string(shards) +
                          " is not complete (journal \"" + journal + "\")");
    }
    if (k > 1 && (j->header.sense != sense || j->header.manifest_digest != digest))
      throw BadInputError("the journals of the shards belong to different batches");
    if (j->header.metrics != !metrics.empty() || (!metrics.empty() && j->header.metrics_digest != digest_of(metrics))) {
      throw BadInputError("shard " + std::to_string(k) + " of " + std::to_string(shards) + " ran " +
                          (j->header.metrics ? "with another --metrics file" : "without --metrics") +
                          "; merge with the --metrics of the batch");
    }
    sense = j->header.sense;
    digest = j->header.manifest_digest;
    journals.push_back(*j);
  }
  const Manifest m = read_manifest(manifest_path, sense == "in" ? Sense::in : Sense::out);
  if (m.digest != digest) throw BadInputError("manifest \"" + manifest_path + "\" changed since the shards ran");
  std::set<std::string> seen;
  std::vector<std::string> outputs;
  for (const ManifestEntry& e : m.entries) {
    if (!e.error.empty()) continue;
    std::string name = e.request.output_file;
    while (!name.empty() && name.back() == ' ') name.pop_back();
    if (seen.insert(name).second) outputs.push_back(name);
  }
  if (sense == "in") {
    // Data files that a later shard wrote again: in the loop of single
    // runs the later file replaced them.
    for (const std::string& out : outputs) {
      for (int s = 1; s <= shards; ++s) {
        const std::string part = shard_output(out, Shard{s, shards});
        for (const std::string& name : {part, part + "_cst"}) {
          if (::unlink(name.c_str()) != 0 && errno != ENOENT) {
            throw std::runtime_error("cannot remove \"" + name + "\": " + std::strerror(errno));
          }
        }
      }
    }
    if (!metrics.empty()) {
      MergeJournal journal(manifest_path + ".merge-" + std::to_string(shards) + ".journal");
      join_metrics(metrics, shards, journal, 0);
      journal.remove();
    }
    return 0;
  }
  // A shard's cell list must hold what its journal says, or the join would
  // be torn: one cut short or grown since (a disk that filled, an edit) is
  // refused before anything is joined. Parts that are gone were joined by
  // an earlier merge.
  for (int s = 1; s <= shards; ++s) {
    for (const auto& [part, size] : recorded_sizes(m, journals[static_cast<std::size_t>(s - 1)], Shard{s, shards})) {
      const std::int64_t now = size_of(part);
      if (now >= 0 && now != std::max<std::int64_t>(size, 0))
        throw BadInputError("\"" + part + "\" holds " + std::to_string(now) + " bytes, its shard's journal says " +
                            std::to_string(std::max<std::int64_t>(size, 0)) +
                            "; run the shard again (without --resume) before the merge");
    }
  }
  MergeJournal journal(manifest_path + ".merge-" + std::to_string(shards) + ".journal");
  for (std::size_t k = 0; k < outputs.size(); ++k) {
    const std::string& out = outputs[k];
    std::vector<std::string> parts;
    for (int s = 1; s <= shards; ++s) {
      const std::string part = shard_output(out, Shard{s, shards});
      if (size_of(part) >= 0) parts.push_back(part);
    }
    if (parts.empty()) continue;  // no cell lines, or joined already
    const auto joined = journal.joined_size(k);
    if (!joined || size_of(out) != *joined) {
      // The joined file is written aside and renamed over the output, so
      // that a merge killed on the way leaves the output as it was.
      const std::string temp = out + ".merging";
      {
        std::ofstream joined_file(temp, std::ios::binary | std::ios::trunc);
        if (!joined_file) throw std::runtime_error("cannot create \"" + temp + "\": " + std::strerror(errno));
        copy_into(out, joined_file, temp);
        for (const std::string& part : parts) copy_into(part, joined_file, temp);
        joined_file.flush();
        if (!joined_file) throw std::runtime_error("cannot write \"" + temp + "\": " + std::strerror(errno));
      }
      files::sync_file(temp);
      journal.record(k, size_of(temp));
      kill_for_tests("after-record", k);
      files::rename_into_place(temp, out, true);
      kill_for_tests("after-rename", k);
    }
    for (const std::string& part : parts) {
      if (::unlink(part.c_str()) != 0 && errno != ENOENT) {
        throw std::runtime_error("cannot remove \"" + part + "\": " + std::strerror(errno));
      }
    }
  }
  // Numbered after the cell lists in the merge's journal.
  if (!metrics.empty()) join_metrics(metrics, shards, journal, outputs.size());
  journal.remove();
  return 0;
}

}  // namespace

Command add_merge_command(CLI::App& parent) {
  struct Options {
    int shards = 0;
    std::string manifest;
    std::string metrics;
  };
  auto o = std::make_shared<Options>();
  CLI::App* app = parent.add_subcommand("merge", "Join the cell lists of a batch run as N shards, in shard order");
  app->add_option("--shards", o->shards, "number of shards N")->required()->check(count_from_one);
  app->add_option("--metrics", o->metrics, "the --metrics FILE of the shards: their tables joined onto FILE")
      ->type_name("FILE");
  app->add_option("MANIFEST", o->manifest, "manifest file of the sharded batch")->required();
  return {app, [o] { return execute(o->shards, o->manifest, o->metrics); }};
}

}  // namespace tonguescan::cli
