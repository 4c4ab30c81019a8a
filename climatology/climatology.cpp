#include "climatology/climatology.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>

#include "batch/batch_engine.hpp"
#include "batch/journal.hpp"
#include "batch/manifest.hpp"
#include "batch/resumable_job.hpp"
#include "batch/test_kill.hpp"
#include "climatology/cf_output.hpp"
#include "climatology/field_cache.hpp"
#include "climatology/field_grid.hpp"
#include "climatology/in_memory_detection.hpp"
#include "climatology/streamer_contents.hpp"
#include "datafile/cf_file.hpp"
#include "driver/detected_contour.hpp"
#include "driver/errors.hpp"
#include "driver/point_test_warning.hpp"
#include "extraction/field_error.hpp"
#include "extraction/field_reader.hpp"
#include "extraction/history.hpp"

namespace tonguescan::climatology {
namespace {

using extraction::Hemisphere;

std::string run_place(const extraction::FieldReader& reader, const RunPlace& p) {
  return reader.path() + ": variable " + reader.variable() + ": " + extraction::hem_code(p.hem) + " level " +
         std::to_string(p.level) + (p.date ? " at " + extraction::format_date(*p.date) : std::string());
}

std::string legacy_output(const Request& req, const extraction::RecordHeader& h) {
  return req.variant->writes_data_file ? legacy_data_file(req.output, h.date, h.hem_code, h.level)
                                       : legacy_cell_list(req.output, h.hem_code, h.level);
}

// Where the legacy outputs go: a directory made for them, or continued on
// resume. Removed again (or emptied, when it was there before) when the
// climatology fails on bad input or before any run was recorded.
class LegacyDir {
 public:
  LegacyDir(const std::string& path, bool resume) : path_(path) {
    std::error_code ec;
    if (std::filesystem::exists(path_, ec)) {
      if (!std::filesystem::is_directory(path_, ec))
        throw std::runtime_error(path_ + ": exists and is not a directory");
      if (!resume && !std::filesystem::is_empty(path_, ec))
        throw std::runtime_error(path_ + ": exists and is not empty (the cell lists would be appended to)");
    }
    made_ = std::filesystem::create_directories(path_, ec);
    if (ec) throw std::runtime_error(path_ + ": cannot be made (" + ec.message() + ")");
  }
  ~LegacyDir() {
    if (kept_) return;
    std::error_code ec;
    if (made_)
      std::filesystem::remove_all(path_, ec);
    else
      for (const auto& e : std::filesystem::directory_iterator(path_, ec)) std::filesystem::remove_all(e.path(), ec);
  }
  void keep() { kept_ = true; }

 private:
  std::string path_;
  bool made_ = false, kept_ = false;
};

// What a worker leaves for the writer besides the run's outcome: lines for
// standard error and a read failure, which stops the climatology at that run.
struct Aside {
  std::vector<std::string> notes;
  bool without_contour = false;
  std::exception_ptr error;
  // The CF file's streamer numbers of the run, made on the worker: the
  // writer's thread is the one that all runs pass through. When the file
  // takes them compressed, that is done on the worker too, and `part` holds
  // them instead.
  std::vector<std::int16_t> cells;
  std::optional<cf::ChunkPart> part;
};

class Asides {
 public:
  void put(std::size_t index, Aside a) {
    std::lock_guard lock(m_);
    slots_[index] = std::move(a);
  }
  Aside take(std::size_t index) {
    std::lock_guard lock(m_);
    auto it = slots_.find(index);
    if (it == slots_.end()) return {};
    Aside a = std::move(it->second);
    slots_.erase(it);
    return a;
  }

 private:
  std::mutex m_;
  std::map<std::size_t, Aside> slots_;
};

// What identifies a climatology for its journal: the input (path, size,
// modification time), the variable, every option that changes an output,
// and the selection.
std::uint64_t request_digest(const Request& req, const extraction::Selection& sel) {
  std::string text = "tonguescan climatology\n" + req.field_path + "\n" + req.variable + "\n";
  struct stat st {};
  if (::stat(req.field_path.c_str(), &st) == 0)
    text += std::to_string(st.st_size) + " " + std::to_string(st.st_mtim.tv_sec) + "." +
            std::to_string(st.st_mtim.tv_nsec) + "\n";
  char number[64];
  std::snprintf(number, sizeof number, "%.17g %.17g\n", req.extract.threshold,
                req.extract.spacing_km ? *req.extract.spacing_km : -1.0);
  text += number;
  if (req.extract.threshold_sh) {
    // Only when given, so that the journals of earlier climatologies still
    // resume.
    std::snprintf(number, sizeof number, "sh %.17g\n", *req.extract.threshold_sh);
    text += number;
  }
  text += std::string(req.variant->program) + (req.format == Format::cf ? " cf" : " legacy") +
          (req.extract.layout == extraction::RecordLayout::a ? " a\n" : " b\n");
  for (std::size_t t : sel.times) text += std::to_string(t) + ",";
  text += "\n";
  for (std::size_t k : sel.levels) text += std::to_string(k) + ",";
  text += "\n";
  for (Hemisphere h : req.hems) text += extraction::hem_code(h);
  if (req.grid == GridChoice::field) text += "\ngrid field";
  for (const std::string& v : req.mean_of) text += "\nmean of " + v;
  return batch::digest_of(text);
}

// The writer's hook: notes and failures in run order, the observer, and the
// journal, flushed in groups (outputs first, then the records that cover
// them) at most about once a second and at the end.
class WriterHook : public batch::OrderedHook {
 public:
  WriterHook(const Request& req, const extraction::FieldReader& reader, Asides& asides,
             const std::function<RunPlace(std::size_t)>& place, const std::function<void(const std::string&)>& note,
             const std::function<void(const std::string&)>& error, batch::JournalWriter& journal,
             const std::vector<int>& output_of, CfOutput* cf, Summary& summary)
      : req_(req),
        reader_(reader),
        asides_(asides),
        place_(place),
        note_(note),
        error_(error),
        journal_(journal),
        output_of_(output_of),
        cf_(cf),
        summary_(summary),
        kill_(batch::TestKillPoint::from_environment()),
        last_flush_(std::chrono::steady_clock::now()) {}

  void before_run(std::size_t index, const RunOutcome&) override {
    Aside a = asides_.take(index);
    if (a.error) std::rethrow_exception(a.error);
    for (const std::string& line : a.notes) note_(line);
    if (a.without_contour) ++summary_.without_contour;
    without_contour_ = a.without_contour;
    cells_ = std::move(a.cells);
    part_ = std::move(a.part);
  }

  // The cells of the run whose output step comes next (after before_run),
  // or their compressed part (then taken by the writer).
  const std::vector<std::int16_t>& cells() const { return cells_; }
  cf::ChunkPart* part() { return part_ ? &*part_ : nullptr; }
  // How that run went, for the CF file's status.
  RunStatus status(int exit_status) const {
    if (exit_status != exit_ok) return RunStatus::failed;
    return without_contour_ ? RunStatus::no_closed_contour : RunStatus::ran;
  }

  // The CF file refused the run's grid: the climatology ends on that
  // error alone (one line), not on a failed run besides it.
  void cf_failed(std::exception_ptr error) { cf_failure_ = std::move(error); }

  void after_run(const batch::RunRecord& r) override {
    const RunPlace p = place_(r.index);
    if (cf_failure_) std::rethrow_exception(cf_failure_);
    if (r.status != 0) {
      std::string why = r.outcome.failure_line;
      while (!why.empty() && why.front() == ' ') why.erase(0, 1);
      error_(run_place(reader_, p) + ": failed (status " + std::to_string(r.status) + "): " + why);
      // A CF file that could not take a grid takes no more.
      if (cf_ != nullptr && r.status == exit_output) throw std::runtime_error(why);
    }
    if (req_.observer != nullptr) req_.observer->written(p, r.outcome, r.status);
    const int out = output_of_.empty() ? -1 : output_of_[r.index];
    pending_.push_back({r.index, r.status, r.outcome.streamers, r.outcome.cells_marked, out,
                        out >= 0 ? r.outcome.cell_list_size : -1});
    if (kill_ && kill_->is("after-output", r.index)) batch::TestKillPoint::now();
    if (kill_ && kill_->is("signal", r.index)) batch::TestKillPoint::ask_to_stop();
    const auto now = std::chrono::steady_clock::now();
    const bool kill_here = kill_ && kill_->is("after-journal", r.index);
    if (kill_here || now - last_flush_ > std::chrono::seconds(1)) {
      flush();
      last_flush_ = now;
    }
    if (kill_here) batch::TestKillPoint::now();
  }

  void flush() {
    if (pending_.empty()) return;
    if (cf_ != nullptr) cf_->sync();
    for (const batch::JournalRecord& r : pending_) journal_.append(r);
    journal_.sync();
    pending_.clear();
  }

 private:
  const Request& req_;
  const extraction::FieldReader& reader_;
  Asides& asides_;
  const std::function<RunPlace(std::size_t)>& place_;
  const std::function<void(const std::string&)>& note_;
  const std::function<void(const std::string&)>& error_;
  batch::JournalWriter& journal_;
  const std::vector<int>& output_of_;
  CfOutput* cf_;
  Summary& summary_;
  // For the tests of resume (batch/test_kill.hpp): after-output (a run's output
  // written, not recorded) or after-journal (recorded and flushed); at
  // "signal" (after a run's output) the climatology is asked to stop.
  std::optional<batch::TestKillPoint> kill_;
  std::vector<batch::JournalRecord> pending_;
  std::chrono::steady_clock::time_point last_flush_;
  std::vector<std::int16_t> cells_;
  std::optional<cf::ChunkPart> part_;
  bool without_contour_ = false;
  std::exception_ptr cf_failure_;
};

// Phase A of one run for the CF file: the grid as the data file would hold
// it, whatever the sense (the outside program's cell list is this grid too).
void detect_for_grid(const Variant& v, const extraction::ExtractedContour& c, const RunPlace& p,
                     const extraction::FieldReader& reader, Run& run, RunOutcome& outcome, Aside& aside) {
  outcome = RunOutcome{};
  outcome.variant = &v;
  try {
    std::string gridding;
    std::span<const float> grid = detect_in_memory(v, c, run, &gridding);
    // The gridding's own lines (a streamer that marked no cell), said where.
    for (std::size_t a = 0, b; (b = gridding.find('\n', a)) != std::string::npos; a = b + 1)
      aside.notes.push_back(run_place(reader, p) + ":" + gridding.substr(a, b - a));
    // The CF file takes the cells below: the outcome carries no copy of the
    // grid (a megabyte a run for the outside sense).
    outcome.streamers = streamer_count(run);
    aside.cells.resize(grid.size());
    for (std::size_t k = 0; k < grid.size(); ++k) {
      const long number = grid[k] == 0.0f ? 0 : lroundf(grid[k]);
      aside.cells[k] = static_cast<std::int16_t>(number);
      if (number != 0) ++outcome.cells_marked;
    }
  } catch (const ContourTooLong& e) {
    outcome.status = exit_bad_input;
    outcome.failure_line = e.what();
  }
}

// The readers of the --mean-of variables, each checked to lie on the grid,
// time axis and levels of the field (a variable without levels serves every
// level). Throws FieldError naming the variable.
std::vector<std::unique_ptr<extraction::FieldReader>> contents_readers(const Request& req,
                                                                       const extraction::FieldReader& field) {
  std::vector<std::unique_ptr<extraction::FieldReader>> readers;
  for (const std::string& name : req.mean_of) {
    auto r = std::make_unique<extraction::FieldReader>(req.field_path, name);
    const auto fail = [&](const std::string& what) {
      throw extraction::FieldError(req.field_path, name, what + " than variable " + req.variable + " (--mean-of)");
    };
    if (r->file_lon() != field.file_lon() || r->file_lat() != field.file_lat()) fail("lies on another grid");
    const bool same_times = field.time() ? (r->time() && r->time()->values == field.time()->values) : !r->time();
    if (!same_times) fail("has another time axis");
    if (r->vertical() && (!field.vertical() || r->vertical()->values != field.vertical()->values))
      fail("has other levels");
    readers.push_back(std::move(r));
  }
  return readers;
}

// The legacy outputs of the runs: every name must fit the program's name
// field, as fort.10's do; cell lists are numbered in order of first use.
struct LegacyNames {
  std::vector<int> output_of;        // per run: cell-list output number or -1
  std::vector<std::string> outputs;  // the cell lists, in order of first use
};

LegacyNames legacy_names(const Request& req, const extraction::FieldReader& reader, std::size_t count,
                         const std::function<RunPlace(std::size_t)>& place) {
  LegacyNames names;
  if (req.format != Format::legacy) return names;
  const Variant& v = *req.variant;
  std::map<std::string, int> number;
  for (std::size_t i = 0; i < count; ++i) {
    const RunPlace p = place(i);
    const std::string name = legacy_output(req, extraction::record_header(reader, p.t, p.k, p.hem, req.extract));
    if (name.size() > static_cast<std::size_t>(v.name_width))
      throw BadInputError(name + ": longer than the " + std::to_string(v.name_width) + " characters " + v.program +
                          " takes for an output name");
    int out = -1;
    if (!v.writes_data_file) {
      auto [it, added] = number.emplace(name, static_cast<int>(names.outputs.size()));
      if (added) names.outputs.push_back(name);
      out = it->second;
    }
    names.output_of.push_back(out);
  }
  return names;
}

CfHeader cf_header(const Request& req, const std::string& sense, const extraction::FieldReader& reader,
                   const std::optional<FieldGridding>& field_grid) {
  const Variant& v = *req.variant;
  CfHeader h;
  h.history = extraction::history_below(req.history, reader.history());
  h.source = source_text(TONGUESCAN_VERSION, v.program);
  h.sense = sense;
  h.threshold = static_cast<float>(req.extract.threshold);
  h.threshold_sh = static_cast<float>(req.extract.threshold_of(Hemisphere::south));
  h.input_file = req.field_path;
  h.input_variable = req.variable;
  h.nx = v.nx;
  h.ny = v.ny;
  h.spacing_deg = v.spacing_deg;
  if (req.grid == GridChoice::field) {
    h.lon = field_grid->lon();
    h.lat = field_grid->lat();
    h.nx = static_cast<int>(h.lon.size());
    h.ny = static_cast<int>(h.lat.size());
  }
  h.hems = req.hems;
  h.has_time = reader.time().has_value();
  return h;
}

}  // namespace

std::string legacy_data_file(const std::string& dir, const std::optional<extraction::DateTime>& date,
                             const std::string& hem_code, int level) {
  char when[32] = "";
  if (date) std::snprintf(when, sizeof when, "%04d%02d%02d_%02d_", date->year, date->month, date->day, date->hour);
  return (std::filesystem::path(dir) / ("streamer_" + std::string(when) + hem_code + std::to_string(level) + ".nc"))
      .string();
}

std::string legacy_cell_list(const std::string& dir, const std::string& hem_code, int level) {
  return (std::filesystem::path(dir) / ("cells_" + hem_code + std::to_string(level) + ".txt")).string();
}

std::string journal_path(const std::string& output) {
  std::string p = output;
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  return p + ".journal";
}

bool output_complete(const std::string& output, Format format) {
  std::error_code ec;
  if (std::filesystem::exists(journal_path(output), ec)) return false;
  if (format == Format::cf)
    return std::filesystem::is_regular_file(output, ec) && !std::filesystem::exists(output + ".part", ec);
  return std::filesystem::is_directory(output, ec) && !std::filesystem::is_empty(output, ec);
}

Summary run_climatology(const Request& req, const std::function<void(const std::string&)>& note_line,
                        const std::function<void(std::size_t, std::size_t, bool)>& progress) {
  const auto t0 = std::chrono::steady_clock::now();
  extraction::FieldReader reader(req.field_path, req.variable);
  extraction::Selection sel = extraction::select(reader, req.levels, req.times, req.hems);
  if (req.resume && output_complete(req.output, req.format)) {
    Summary done;
    done.runs = sel.runs();
    done.complete_already = true;
    return done;
  }
  // Failed runs are always said; other lines unless only errors are asked.
  const std::function<void(const std::string&)> note = [&](const std::string& line) {
    if (!req.note_errors_only) note_line(line);
  };
  const Variant& v = *req.variant;
  if (req.grid == GridChoice::field && req.format == Format::legacy)
    throw std::invalid_argument("the legacy outputs are the programs' own: they lie on the program's grid");
  const std::vector<std::unique_ptr<extraction::FieldReader>> contents_from = contents_readers(req, reader);
  // The field's own grid, for its streamer numbers and what lies under them.
  std::optional<FieldGridding> field_grid;
  if (req.grid == GridChoice::field || !req.mean_of.empty()) field_grid.emplace(reader.file_lon(), reader.file_lat());
  const std::size_t nh = req.hems.size(), nk = sel.levels.size(), count = sel.runs();

  // Run index: time step outermost, then level, then hemisphere.
  const std::function<RunPlace(std::size_t)> place = [&](std::size_t i) {
    RunPlace p;
    p.index = i;
    p.t = sel.times[i / (nk * nh)];
    p.k = sel.levels[(i / nh) % nk];
    p.hem = req.hems[i % nh];
    const extraction::RecordHeader h = extraction::record_header(reader, p.t, p.k, p.hem, req.extract);
    p.date = h.date;
    p.level = h.level;
    return p;
  };

  const LegacyNames names = legacy_names(req, reader, count, place);
  const std::vector<int>& output_of = names.output_of;
  const std::vector<std::string>& outputs = names.outputs;

  // One climatology at a time on an output: a second one would cut back
  // and append to the first one's files.
  const std::string journal = journal_path(req.output);
  batch::ResumableJob job(
      journal, "another climatology is running on \"" + req.output + "\" (its journal \"" + journal + "\" is locked)");
  if (req.stop_on_signals) job.stop_on_signals();
  batch::JournalHeader header;
  header.sense = v.chord_side == ChordSide::inside ? "in" : "out";
  header.manifest_digest = request_digest(req, sel);
  header.first = 0;
  header.end = count;
  if (req.resume) job.find_earlier(header, outputs.size(), "climatology (input, variable, options or selection)");
  // A CF file whose partial file is gone has nothing to continue.
  if (job.resuming() && req.format == Format::cf && !std::filesystem::exists(req.output + ".part"))
    job.forget_earlier();

  std::unique_ptr<CfOutput> out;
  std::unique_ptr<LegacyDir> legacy;
  if (req.format == Format::cf) {
    const CfHeader h = cf_header(req, header.sense, reader, field_grid);
    const ChunkWriting chunks = req.chunks_by_netcdf ? ChunkWriting::through_netcdf : ChunkWriting::from_parts;
    out = job.resuming() ? CfOutput::reopen(req.output, h, sel.times.size(), nk, chunks)
                         : std::make_unique<CfOutput>(req.output, h, reader, sel.times, sel.levels, chunks);
    // On disk before any run, so that an interruption leaves a file to resume.
    if (!job.resuming()) out->sync();
  } else {
    legacy = std::make_unique<LegacyDir>(req.output, job.resuming());
  }

  Summary s;
  s.runs = count;
  {
    const batch::BatchTotals earlier = job.earlier_totals();
    s.streamers = earlier.streamers;
    s.cells_marked = earlier.cells_marked;
    s.failed = earlier.failed;
    s.worst_status = earlier.worst_status;
  }
  const std::size_t first = s.resumed = job.first();
  if (job.resuming()) job.cut_back_outputs(outputs);
  // The data files a killed process was writing when it ended.
  if (legacy && job.resuming()) job.remove_leftovers({req.output});
  header.initial_sizes.assign(outputs.size(), -1);  // the directory was empty
  std::optional<batch::JournalWriter> writer;
  writer.emplace(job.start(header));

  Asides asides;
  std::atomic<bool> warned_slow{false};  // the legacy point test's warning, once
  FieldCache fields(reader);
  const batch::DetectFunction detect = [&](std::size_t index, Run& run, RunOutcome& outcome) {
    Aside aside;
    run.point_test = req.point_test;
    try {
      RunPlace p = place(index);
      // The runs of one field are the hemispheres, one after the other;
      // those done before an interruption do not ask.
      const std::size_t group_first = index - index % nh;
      const std::size_t uses = nh - (first > group_first ? std::min(first - group_first, nh - 1) : 0);
      const extraction::ExtractedContour c = [&] {
        const FieldCache::Lease lease = fields.get(p.t, p.k, uses);
        return extraction::extract_contour(reader, lease.field(), p.t, p.k, p.hem, req.extract);
      }();
      if (c.points.empty() && c.points_refused == 0.0) {
        // The run goes on with no point, as the programs do on a contour
        // file without this level and hemisphere: no streamer.
        if (req.note_without_contour) aside.notes.push_back(extraction::no_contour_line(reader, c, req.extract));
        aside.without_contour = true;
      }
      if (req.format == Format::legacy) {
        detect_outcome_in_memory(v, c, reader.path(), legacy_output(req, c.header), run, outcome);
      } else {
        detect_for_grid(v, c, p, reader, run, outcome, aside);
      }
      if (outcome.status == exit_ok && !warned_slow.load()) {
        const std::string line = slow_point_test_warning(run);
        if (!line.empty() && !warned_slow.exchange(true)) aside.notes.push_back(line);
      }
      std::vector<std::vector<double>> contents;
      if (field_grid && outcome.status == exit_ok) {
        std::vector<std::int16_t> cells;
        const std::int64_t marked = field_grid->grid(v, run, cells);
        if (!contents_from.empty()) {
          std::vector<extraction::HorizontalField> fields(contents_from.size());
          for (std::size_t f = 0; f < fields.size(); ++f)
            contents_from[f]->read(p.t, contents_from[f]->vertical() ? p.k : 0, fields[f]);
          contents = streamer_contents(*field_grid, cells, outcome.streamers, fields);
          p.contents = &contents;
        }
        if (req.grid == GridChoice::field) {
          aside.cells = std::move(cells);
          outcome.cells_marked = marked;
        }
      }
      if (req.observer != nullptr) req.observer->detected(p, run, outcome);
      if (out && out->takes_parts() && outcome.status == exit_ok) {
        // The deflation of the file's chunks, here on the worker rather
        // than on the writer's thread inside netCDF's lock.
        aside.part.emplace();
        cf::compress_part(aside.cells, CfOutput::deflate_level, *aside.part);
        aside.cells = {};
      }
    } catch (const extraction::FieldError&) {
      aside.error = std::current_exception();
    }
    asides.put(index, std::move(aside));
  };

  WriterHook hook(req, reader, asides, place, note, note_line, *writer, output_of, out.get(), s);
  batch::BatchOptions options;
  options.jobs = req.jobs;
  // The hemispheres of one field on one worker: the second finds the field
  // read, instead of sleeping until another worker has read it (a wait
  // that costs a process of many threads its share of a busy machine).
  options.group = nh;
  options.first = first;
  options.stop = job.stop_flag();
  if (progress) options.progress = [&](std::size_t d, bool final) { progress(d, count, final); };
  std::size_t written_index = first;
  if (out) {
    options.write = [&](RunOutcome& o) {
      const std::size_t i = written_index++;
      static const std::vector<std::int16_t> none;
      const bool ok = o.status == exit_ok;
      try {
        out->write(i / (nk * nh), (i / nh) % nk, req.hems[i % nh], ok ? hook.cells() : none, hook.status(o.status),
                   ok ? hook.part() : nullptr);
      } catch (const std::exception&) {
        hook.cf_failed(std::current_exception());
        return exit_output;
      }
      return o.status;
    };
  } else {
    // Phase B of the programs; the workers' field reads wait meanwhile.
    options.write = [&](RunOutcome& o) {
      std::lock_guard lock(cf::netcdf_mutex());
      return write_run_output(o);
    };
  }

  bool bad_input = false;
  try {
    const batch::BatchTotals totals = batch::run_batch(count, detect, options, {&hook});
    hook.flush();
    s.failed += totals.failed;
    s.worst_status = std::max(s.worst_status, totals.worst_status);
    s.streamers += totals.streamers;
    s.cells_marked += totals.cells_marked;
    s.written = totals.runs;
    if (totals.stopped) {
      // As after an interruption: what is recorded stays for the resume.
      if (out) {
        out->sync();
        out->keep_partial();
      }
      if (legacy) legacy->keep();
      writer.reset();
      s.stopped = true;
      s.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
      return s;
    }
    if (out) {
      if (req.observer != nullptr) {
        std::lock_guard lock(cf::netcdf_mutex());
        try {
          req.observer->before_commit(out->ncid());
        } catch (...) {
          out->mark_damaged();  // a netCDF call on it failed
          throw;
        }
      }
      out->commit();
    }
  } catch (const extraction::FieldError&) {
    bad_input = true;
    writer.reset();
    std::filesystem::remove(journal);
    throw;
  } catch (...) {
    // Work recorded in the journal is kept for a resume; the rest goes.
    try {
      hook.flush();
    } catch (...) {
    }
    const auto kept = batch::read_journal(journal);
    if (out && out->damaged()) {
      // A file that HDF5 failed to write cannot be continued: it goes with
      // its journal, and a resume starts afresh.
      writer.reset();
      std::filesystem::remove(journal);
      try {
        throw;
      } catch (const std::exception& e) {
        throw std::runtime_error(std::string(e.what()) + "; the partial file " + out->partial_path() +
                                 " cannot be continued and is removed: run again");
      }
    }
    if (kept && !kept->records.empty() && !bad_input) {
      if (out) out->keep_partial();
      if (legacy) legacy->keep();
    } else {
      writer.reset();
      std::filesystem::remove(journal);
    }
    throw;
  }
  writer.reset();
  // Runs whose output could not be written (a full disk) are done again by
  // a resume, which needs the journal.
  s.retry = s.worst_status >= exit_output;
  if (!s.retry) std::filesystem::remove(journal);
  if (legacy) legacy->keep();
  s.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  return s;
}

}  // namespace tonguescan::climatology
