// tonguescan merge: joins the cell lists of a sharded batch, in shard order,
// onto their outputs, so that the result is that of one unsharded batch; and
// the shards' metrics tables onto one.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "cli/command.hpp"
#include "cli/journal.hpp"
#include "cli/manifest.hpp"
#include "cli/metrics_file.hpp"
#include "cli/shard.hpp"
#include "driver/errors.hpp"
#include "measures/csv_table.hpp"

namespace tonguescan::cli {

namespace {

using namespace tonguescan::batch;

bool exists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

void append_file(const std::string& from, const std::string& to) {
  std::ifstream in(from, std::ios::binary);
  if (!in) throw std::runtime_error("cannot open \"" + from + "\": " + std::strerror(errno));
  std::ofstream out(to, std::ios::binary | std::ios::app);
  if (!out) throw std::runtime_error("cannot open \"" + to + "\" for appending: " + std::strerror(errno));
  out << in.rdbuf();
  out.flush();
  if (!out) throw std::runtime_error("cannot write \"" + to + "\": " + std::strerror(errno));
}

std::string read_all(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot open \"" + path + "\": " + std::strerror(errno));
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) throw std::runtime_error("cannot read \"" + path + "\"");
  return bytes;
}

// The rows of each shard's table after its header line, in shard order.
std::vector<std::string> shard_metrics_rows(const std::string& metrics, int shards) {
  const std::string header = csv_header();
  std::vector<std::string> rows;
  for (int k = 1; k <= shards; ++k) {
    const std::string part = shard_output(metrics, Shard{k, shards});
    const std::string bytes = read_all(part);
    if (bytes.compare(0, header.size(), header) != 0) {
      throw std::runtime_error("\"" + part + "\" does not start with the header line of the streamer table");
    }
    rows.push_back(bytes.substr(header.size()));
  }
  return rows;
}

void merge_metrics(const std::string& metrics, int shards, const std::vector<std::string>& rows) {
  MetricsFile out(metrics, true);
  for (const std::string& r : rows) out.append(r);
  for (int k = 1; k <= shards; ++k) {
    const std::string part = shard_output(metrics, Shard{k, shards});
    if (::unlink(part.c_str()) != 0) {
      throw std::runtime_error("cannot remove \"" + part + "\": " + std::strerror(errno));
    }
  }
}

int execute(int shards, const std::string& manifest_path, const std::string& metrics) {
  // The manifest says which outputs there are; every shard's journal must
  // show its block complete before anything is joined.
  std::string sense;
  std::uint64_t digest = 0;
  for (int k = 1; k <= shards; ++k) {
    const std::string journal = journal_path(manifest_path, k, shards);
    const auto j = read_journal(journal);
    if (!j || j->header.shards != shards || j->header.shard != k ||
        j->records.size() != j->header.end - j->header.first) {
      std::fprintf(stderr, "tonguescan: shard %d of %d is not complete (journal \"%s\")\n", k, shards,
                   journal.c_str());
      return exit_bad_input;
    }
    if (k > 1 && (j->header.sense != sense || j->header.manifest_digest != digest)) {
      std::fprintf(stderr, "tonguescan: the journals of the shards belong to different batches\n");
      return exit_bad_input;
    }
    if (j->header.metrics != !metrics.empty() || (!metrics.empty() && j->header.metrics_digest != digest_of(metrics))) {
      std::fprintf(stderr, "tonguescan: shard %d of %d ran %s; merge with the --metrics of the batch\n", k, shards,
                   j->header.metrics ? "with another --metrics file" : "without --metrics");
      return exit_bad_input;
    }
    sense = j->header.sense;
    digest = j->header.manifest_digest;
  }
  const Manifest m = read_manifest(manifest_path, sense == "in" ? Sense::in : Sense::out);
  if (m.digest != digest) {
    std::fprintf(stderr, "tonguescan: manifest \"%s\" changed since the shards ran\n", manifest_path.c_str());
    return exit_bad_input;
  }
  // Every shard's table is read before anything is joined.
  const std::vector<std::string> metrics_rows =
      metrics.empty() ? std::vector<std::string>() : shard_metrics_rows(metrics, shards);
  std::set<std::string> seen;
  std::vector<std::string> outputs;
  for (const ManifestEntry& e : m.entries) {
    if (e.error.empty() && seen.insert(e.request.output_file).second) outputs.push_back(e.request.output_file);
  }
  for (const std::string& out : outputs) {
    for (int k = 1; k <= shards; ++k) {
      const std::string part = shard_output(out, Shard{k, shards});
      if (exists(part)) append_file(part, out);
    }
    for (int k = 1; k <= shards; ++k) {
      const std::string part = shard_output(out, Shard{k, shards});
      if (exists(part) && ::unlink(part.c_str()) != 0) {
        throw std::runtime_error("cannot remove \"" + part + "\": " + std::strerror(errno));
      }
    }
  }
  if (!metrics.empty()) merge_metrics(metrics, shards, metrics_rows);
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
  app->add_option("--shards", o->shards, "number of shards N")->required()->check(CLI::PositiveNumber);
  app->add_option("--metrics", o->metrics, "the --metrics FILE of the shards: their tables joined onto FILE")
      ->type_name("FILE");
  app->add_option("MANIFEST", o->manifest, "manifest file of the sharded batch")->required();
  return {app, [o] { return execute(o->shards, o->manifest, o->metrics); }};
}

}  // namespace tonguescan::cli
