// tonguescan batch: the runs of a manifest in parallel, with outputs
// byte-identical to the sequential loop of single runs; resumable after a
// kill, shardable across processes.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "batch/batch_engine.hpp"
#include "batch/batch_report.hpp"
#include "batch/journal.hpp"
#include "batch/manifest.hpp"
#include "batch/metrics_file.hpp"
#include "batch/resumable_job.hpp"
#include "batch/same_file.hpp"
#include "batch/shard.hpp"
#include "batch/stop_signals.hpp"
#include "batch/test_kill.hpp"
#include "cli/command.hpp"
#include "cli/option_checks.hpp"
#include "driver/errors.hpp"
#include "gridding/writecdf2d.hpp"

namespace tonguescan::cli {

namespace {

using namespace tonguescan::batch;

struct Options {
  std::string sense;
  int jobs = 0;
  std::string shard;
  bool resume = false, progress = false, quiet = false;
  std::string manifest;
  std::string metrics;
  std::string point_test = "legacy";
};

// The runs of this process: the block of the manifest's entries, the name
// each run's output step writes, and the numbering of cell-list outputs.
//
// A shard writes its cell lines to OUTPUT.shard-K-of-N (merge joins them
// in shard order), and a data file that a run of a later shard writes
// again to DATA.shard-K-of-N (merge removes it: in the loop of single runs
// the later run's file replaces it), so that shards running at the same
// time never race for one file. Only the output step writes there: the
// checks, messages and files of the run's first phase are those of the
// manifest's names, as in an unsharded batch.
struct Plan {
  std::vector<ManifestEntry> runs;
  std::vector<std::string> write_name;  // per run: where its output step writes
  std::vector<int> output_of;           // per run: cell-list output number or -1
  std::vector<std::string> outputs;     // cell-list outputs, in order of first use
  JournalHeader header;
};

std::string without_trailing_blanks(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

Plan make_plan(const Manifest& m, Sense sense, const std::string& sense_name, Shard shard) {
  Plan p;
  const auto [first, end] = shard_block(m.entries.size(), shard);
  std::map<std::string, std::size_t> last_writer;
  for (std::size_t k = 0; k < m.entries.size(); ++k) {
    if (m.entries[k].error.empty()) last_writer[without_trailing_blanks(m.entries[k].request.output_file)] = k;
  }
  std::map<std::string, int> number;
  for (std::size_t k = first; k < end; ++k) {
    const ManifestEntry& e = m.entries[k];
    // Trailing blanks are not part of the name a run writes: "a" and "a "
    // are one output.
    std::string name = e.error.empty() ? without_trailing_blanks(e.request.output_file) : "";
    int out = -1;
    if (e.error.empty() && sense == Sense::out) {
      if (shard.n > 1) name = shard_output(name, shard);
      auto [it, added] = number.emplace(name, static_cast<int>(p.outputs.size()));
      if (added) p.outputs.push_back(name);
      out = it->second;
    } else if (e.error.empty() && shard.n > 1 && last_writer[name] >= end) {
      name = shard_output(name, shard);
    }
    p.runs.push_back(e);
    p.write_name.push_back(name);
    p.output_of.push_back(out);
  }
  p.header.sense = sense_name;
  p.header.shard = shard.k;
  p.header.shards = shard.n;
  p.header.manifest_digest = m.digest;
  p.header.first = first;
  p.header.end = end;
  return p;
}

std::string directory_of(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

// Hands each completed run's record to the committer, with the files the
// run wrote, which are made durable before the record is.
class JournalHook : public OrderedHook {
 public:
  // metrics: the batch's metrics table, to which the run's rows were
  // appended before this hook runs, or null.
  JournalHook(JournalCommitter& committer, const Plan& plan, const MetricsFile* metrics)
      : committer_(committer), plan_(plan), metrics_(metrics) {}
  void after_run(const RunRecord& r) override {
    const int out = plan_.output_of[r.index];
    std::vector<std::string> files, dirs;
    if (out >= 0 && r.outcome.cell_list_size >= 0) {
      files.push_back(r.outcome.output_name);
    } else if (out < 0 && r.status == 0 && !r.outcome.output_name.empty()) {
      // A data file and its constants file, both put in place by rename.
      files.push_back(r.outcome.output_name);
      files.push_back(r.outcome.output_name + "_cst");
      dirs.push_back(directory_of(r.outcome.output_name));
    }
    if (metrics_ != nullptr && r.status == 0) files.push_back(metrics_->path());
    committer_.submit({r.index, r.status, r.outcome.streamers, r.outcome.cells_marked, out,
                       out >= 0 ? r.outcome.cell_list_size : -1, metrics_ != nullptr ? metrics_->size() : -1},
                      std::move(files), std::move(dirs));
  }

 private:
  JournalCommitter& committer_;
  const Plan& plan_;
  const MetricsFile* metrics_;
};

// For the tests of --resume (batch/test_kill.hpp): the points of a run's output
// step are before-output, mid-append (half of its cell lines appended),
// after-output (before the journal record) and after-journal (its record
// written, not yet synced); at "signal" (after its output) the batch is
// asked to stop instead, at "signal-twice" asked twice.
class KillSwitch : public OrderedHook {
 public:
  explicit KillSwitch(TestKillPoint at) : at_(std::move(at)) {}
  void before_run(std::size_t index, const RunOutcome& outcome) override {
    if (at_.is("before-output", index)) TestKillPoint::now();
    if (at_.is("mid-append", index) && outcome.status == 0 && !outcome.cell_lines.empty()) {
      const int fd = ::open(outcome.output_name.c_str(), O_WRONLY | O_APPEND | O_CREAT, 0666);
      if (fd >= 0) {
        const std::size_t half = outcome.cell_lines.size() / 2 + 7;
        (void)!::write(fd, outcome.cell_lines.data(), std::min(half, outcome.cell_lines.size() - 1));
        ::close(fd);
      }
      TestKillPoint::now();
    }
  }
  void after_run(const RunRecord& r) override {
    if (at_.is("after-output", r.index)) TestKillPoint::now();
    if (at_.is("signal", r.index)) TestKillPoint::ask_to_stop();
    // A second Ctrl-C while the first stop is under way ends the batch at once.
    if (at_.is("signal-twice", r.index)) {
      TestKillPoint::ask_to_stop();
      TestKillPoint::ask_to_stop();
    }
  }
  void after_record(std::size_t index) const {
    if (at_.is("after-journal", index)) TestKillPoint::now();
  }

 private:
  TestKillPoint at_;
};

// The directories of the batch's data files, where a killed process may
// have left the temporary files of one it was writing.
std::set<std::string> data_file_dirs(const Plan& plan) {
  std::set<std::string> dirs;
  for (std::size_t k = 0; k < plan.runs.size(); ++k) {
    if (plan.output_of[k] < 0 && plan.runs[k].error.empty()) dirs.insert(directory_of(plan.write_name[k]));
  }
  return dirs;
}

Shard shard_of(const Options& o) {
  if (o.shard.empty()) return {};
  auto s = parse_shard(o.shard);
  if (!s) throw UsageError("--shard: \"" + o.shard + "\" is not K/N with 1 <= K <= N (see tonguescan --help)");
  return *s;
}

// The batch holds its journal locked: a table written there would wait for
// that lock forever, and the manifest is its input.
void check_metrics_apart(const std::string& metrics_path, const std::string& journal, const std::string& manifest) {
  for (const std::string& own : {journal, manifest}) {
    if (!metrics_path.empty() && same_file(metrics_path, own))
      throw UsageError("--metrics \"" + metrics_path + "\" is the batch's own " +
                       (own == journal ? "journal" : "manifest") + " \"" + own + "\"; name another file");
  }
}

// Brings the outputs to where the batch continues: after the earlier
// attempt's last recorded run, or as before a fresh start; opens the
// metrics table (when asked) and returns the journal's writer.
JournalWriter prepare_outputs(ResumableJob& job, const Plan& plan, Shard shard, const std::string& metrics_path,
                              std::optional<MetricsFile>& metrics) {
  job.remove_leftovers(data_file_dirs(plan));
  JournalHeader header = plan.header;
  if (job.resuming()) {
    job.cut_back_outputs(plan.outputs);
    if (header.metrics) job.cut_back_metrics(metrics_path);
  } else {
    for (const std::string& out : plan.outputs) {
      // A shard's cell lists are its own: an earlier attempt's are dropped.
      if (shard.n > 1) cut_back(out, -1);
      header.initial_sizes.push_back(size_or_absent(out));
    }
    if (header.metrics) {
      if (shard.n > 1) cut_back(metrics_path, -1);
      header.metrics_initial_size = size_or_absent(metrics_path);
    }
  }
  if (header.metrics) metrics.emplace(metrics_path, false);
  return job.start(header);
}

// Phase A of one run of the plan: a malformed manifest line fails as the
// run it stands for.
DetectFunction detect_of(const Plan& plan, const Manifest& manifest, PointTest point_test,
                         std::optional<MetricsHook>& metrics_hook) {
  return [&plan, &manifest, point_test, &metrics_hook](std::size_t index, Run& run, RunOutcome& outcome) {
    const ManifestEntry& e = plan.runs[index];
    if (!e.error.empty()) {
      outcome = RunOutcome{};
      outcome.status = exit_bad_input;
      outcome.failure_line = "malformed manifest line: " + e.error;
      return;
    }
    run.point_test = point_test;
    detect_run(e.request, run, outcome);
    warn_once_if_point_test_slow(run, outcome);
    if (metrics_hook) {
      const std::string& output = manifest.entries[plan.header.first + index].request.output_file;
      metrics_hook->measured(index, metrics_rows(run, outcome, output));
    }
    if (outcome.status == 0 && plan.header.shards > 1) {
      outcome.output_name = plan.write_name[index];
    }
  };
}

int execute(const Options& o) {
  const auto start = std::chrono::steady_clock::now();
  const Shard shard = shard_of(o);
  const Sense sense = o.sense == "in" ? Sense::in : Sense::out;
  // The journal and its lock go with the file itself, however it is named.
  const std::string manifest_path = manifest_file(o.manifest);
  const Manifest manifest = read_manifest(manifest_path, sense);
  Plan plan = make_plan(manifest, sense, o.sense, shard);
  // A shard writes its rows to a table of its own, as its cell lines; merge
  // joins them.
  const std::string metrics_path = o.metrics.empty() ? std::string()
                                   : shard.n > 1     ? shard_output(o.metrics, shard)
                                                     : o.metrics;
  plan.header.metrics = !o.metrics.empty();
  plan.header.metrics_digest = o.metrics.empty() ? 0 : digest_of(o.metrics);
  const std::string journal = journal_path(manifest_path, shard.k, shard.n);
  check_metrics_apart(metrics_path, journal, manifest_path);

  // Held until the end: nothing below may touch the files of a batch that
  // runs in another process.
  ResumableJob job(journal,
                   "another batch is running on \"" + o.manifest + "\" (its journal \"" + journal + "\" is locked)");
  if (o.resume) job.find_earlier(plan.header, plan.outputs.size(), "manifest, sense, shard or --metrics file");
  const BatchTotals earlier = job.earlier_totals();
  std::optional<MetricsFile> metrics;
  JournalWriter writer = prepare_outputs(job, plan, shard, metrics_path, metrics);

  FailureReporter reporter(o.manifest, [&](std::size_t index) { return plan.runs[index].line; });
  if (job.resuming()) {
    for (const JournalRecord& r : job.earlier().records) {
      if (r.status != 0 && r.index < plan.runs.size()) {
        reporter.report(plan.runs[r.index].line, r.status, "(before the interruption)");
      }
    }
  }
  std::optional<KillSwitch> kill;
  if (auto at = TestKillPoint::from_environment()) kill.emplace(std::move(*at));
  JournalCommitter committer(std::move(writer), [&](std::size_t index) {
    if (kill) kill->after_record(index);
  });
  // The rows of a run are appended before the kill switch and the journal
  // see the run.
  std::vector<OrderedHook*> hooks;
  std::optional<MetricsHook> metrics_hook;
  if (metrics) {
    metrics_hook.emplace(*metrics, plan.runs.size());
    hooks.push_back(&*metrics_hook);
  }
  JournalHook journal_hook(committer, plan, metrics ? &*metrics : nullptr);
  if (kill) hooks.push_back(&*kill);
  hooks.push_back(&journal_hook);
  hooks.push_back(&reporter);

  const bool show_progress = !o.quiet && (o.progress || ::isatty(STDERR_FILENO) != 0);
  ProgressLine progress(plan.runs.size(), job.first(), ::isatty(STDERR_FILENO) != 0, o.progress);
  BatchOptions options;
  options.jobs = workers_to_use(o.jobs);
  options.first = job.first();
  if (show_progress) options.progress = [&](std::size_t d, bool final) { progress.update(d, final); };
  PointTest point_test = PointTest::legacy;
  parse_point_test(o.point_test.c_str(), point_test);
  job.stop_on_signals();
  options.stop = job.stop_flag();
  BatchTotals totals = run_batch(plan.runs.size(), detect_of(plan, manifest, point_test, metrics_hook), options, hooks);
  try {
    committer.finish();
  } catch (const std::exception& e) {
    // The outputs are complete; only a resume after a later interruption
    // would repeat runs.
    std::fflush(stdout);
    std::fprintf(stderr, "tonguescan: %s\n", e.what());
    totals.worst_status = std::max(totals.worst_status, exit_output);
  }
  // The rate is of the runs this process made (a stopped batch made fewer
  // than it had before it).
  const std::size_t runs_here = totals.runs;
  totals.runs += earlier.runs;
  totals.failed += earlier.failed;
  totals.worst_status = std::max(totals.worst_status, earlier.worst_status);
  totals.streamers += earlier.streamers;
  totals.cells_marked += earlier.cells_marked;
  const double wall_s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::fflush(stdout);
  std::fprintf(stderr, "%s\n", summary_line(totals, wall_s, runs_here).c_str());
  if (totals.stopped) throw stopped_by_signal(totals.runs, plan.runs.size());
  return totals.worst_status;
}

}  // namespace

Command add_batch_command(CLI::App& parent) {
  auto o = std::make_shared<Options>();
  CLI::App* app = parent.add_subcommand(
      "batch", "The runs of a manifest (contour file, output file, hemisphere code, level; tab-separated) in parallel");
  add_sense_option(*app, o->sense);
  add_point_test_option(*app, o->point_test);
  add_jobs_option(*app, o->jobs);
  app->add_option("--shard", o->shard, "run the K-th of N contiguous blocks of the manifest (K/N)");
  app->add_flag("--resume", o->resume, "finish a batch that was interrupted, using MANIFEST.journal");
  auto* progress = app->add_flag("--progress", o->progress, "show the progress line also when not on a terminal");
  app->add_flag("--quiet", o->quiet, "no progress line")->excludes(progress);
  app->add_option("--metrics", o->metrics,
                  "append one CSV row per streamer of each completed run to FILE (header line when new)")
      ->type_name("FILE");
  app->add_option("MANIFEST", o->manifest, "manifest file")->required();
  return {app, [o] { return execute(*o); }};
}

}  // namespace tonguescan::cli
