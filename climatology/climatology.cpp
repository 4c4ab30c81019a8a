#include "climatology/climatology.hpp"

#include <chrono>
#include <condition_variable>
#include <cmath>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include <cstdio>
#include <filesystem>

#include "climatology/cf_output.hpp"
#include "datafile/process_end.hpp"
#include "driver/errors.hpp"
#include "climatology/in_memory_detection.hpp"
#include "extraction/field_reader.hpp"
#include "extraction/netcdf_lock.hpp"

namespace tonguescan::climatology {
namespace {

using extraction::Hemisphere;

struct Work {
  std::size_t seq;     // position in the order of output: time-major, then level
  std::size_t t, k;    // indices into the file's axes
  std::unique_ptr<extraction::HorizontalField> field;
};

struct Result {
  // One grid per selected hemisphere; empty: no run could be made.
  std::vector<std::vector<std::int16_t>> grids;
  // Legacy format: one run outcome per selected hemisphere, for phase B.
  std::vector<RunOutcome> outcomes;
  std::vector<std::string> notes;
  std::size_t without_contour = 0, failed = 0, streamers = 0;
};

// A bounded hand-over between the reader, the workers and the writer.
class Pipeline {
 public:
  explicit Pipeline(std::size_t in_flight) : limit_(in_flight) {}

  // Reader: waits until fewer than the limit are in flight.
  void push(Work w) {
    std::unique_lock lock(m_);
    room_.wait(lock, [&] { return in_flight_ < limit_ || stop_; });
    ++in_flight_;
    work_.push_back(std::move(w));
    has_work_.notify_one();
  }
  void close() {
    std::lock_guard lock(m_);
    closed_ = true;
    has_work_.notify_all();
  }
  void abort() {
    std::lock_guard lock(m_);
    stop_ = true;
    closed_ = true;
    has_work_.notify_all();
    room_.notify_all();
    has_result_.notify_all();
  }
  std::optional<Work> pop() {
    std::unique_lock lock(m_);
    has_work_.wait(lock, [&] { return !work_.empty() || closed_; });
    if (work_.empty() || stop_) return std::nullopt;
    Work w = std::move(work_.front());
    work_.pop_front();
    return w;
  }
  void deliver(std::size_t seq, Result r) {
    std::lock_guard lock(m_);
    results_.emplace(seq, std::move(r));
    has_result_.notify_all();
  }
  // Writer: the result of `seq`, when it is there.
  std::optional<Result> take(std::size_t seq) {
    std::unique_lock lock(m_);
    has_result_.wait(lock, [&] { return results_.count(seq) > 0 || stop_; });
    if (stop_) return std::nullopt;
    Result r = std::move(results_.at(seq));
    results_.erase(seq);
    --in_flight_;
    room_.notify_one();
    return r;
  }
  bool stopped() {
    std::lock_guard lock(m_);
    return stop_;
  }

 private:
  std::mutex m_;
  std::condition_variable room_, has_work_, has_result_;
  std::deque<Work> work_;
  std::map<std::size_t, Result> results_;
  std::size_t limit_, in_flight_ = 0;
  bool closed_ = false, stop_ = false;
};

std::string run_place(const extraction::FieldReader& reader, const extraction::ExtractedContour& c) {
  return reader.path() + ": variable " + reader.variable() + ": " + c.header.hem_code + " level " +
         std::to_string(c.header.level) +
         (c.header.date ? " at " + extraction::format_date(*c.header.date) : std::string());
}

std::string legacy_output(const Request& req, const extraction::ExtractedContour& c) {
  return req.variant->writes_data_file
             ? legacy_data_file(req.output, c.header.date, c.header.hem_code, c.header.level)
             : legacy_cell_list(req.output, c.header.hem_code, c.header.level);
}

Result process(const Request& req, const extraction::FieldReader& reader, const Work& w, Run& run) {
  Result r;
  const Variant& v = *req.variant;
  for (Hemisphere hem : req.hems) {
    extraction::ExtractedContour c = extraction::extract_contour(reader, *w.field, w.t, w.k, hem, req.extract);
    if (c.points.empty()) {
      // The run goes on with no point, as the programs do on a contour file
      // without this level and hemisphere: no streamer.
      r.notes.push_back(extraction::no_contour_line(reader, c, req.extract));
      ++r.without_contour;
    }
    if (req.format == Format::legacy) {
      RunOutcome& o = r.outcomes.emplace_back();
      detect_outcome_in_memory(v, c, reader.path(), legacy_output(req, c), run, o);
      if (o.status != exit_ok) {
        r.notes.push_back(run_place(reader, c) + ":" + o.messages.substr(o.messages.rfind('\n', o.messages.size() - 2) + 1));
        r.notes.back().pop_back();
        ++r.failed;
      }
      r.streamers += static_cast<std::size_t>(o.streamers);
      continue;
    }
    try {
      std::string gridding;
      std::span<const float> grid = detect_in_memory(v, c, run, &gridding);
      // The gridding's own lines (a streamer that marked no cell), said where.
      for (std::size_t a = 0, b; (b = gridding.find('\n', a)) != std::string::npos; a = b + 1)
        r.notes.push_back(run_place(reader, c) + ":" + gridding.substr(a, b - a));
      std::vector<std::int16_t> cells(grid.size());
      for (std::size_t k = 0; k < grid.size(); ++k) cells[k] = static_cast<std::int16_t>(std::lroundf(grid[k]));
      int highest = 0;
      for (int k = 1; k <= run.m; ++k) highest = std::max(highest, run.contour.label[k]);
      r.streamers += static_cast<std::size_t>(highest);
      r.grids.push_back(std::move(cells));
    } catch (const ContourTooLong& e) {
      r.notes.push_back(run_place(reader, c) + ": " + e.what());
      ++r.failed;
      r.grids.emplace_back();
    }
  }
  return r;
}

// Where the legacy outputs go: a directory made for them, removed again when
// the climatology fails.
class LegacyDir {
 public:
  explicit LegacyDir(const std::string& path) : path_(path) {
    std::error_code ec;
    if (std::filesystem::exists(path_, ec) && !std::filesystem::is_empty(path_, ec))
      throw std::runtime_error(path_ + ": exists and is not empty (the cell lists would be appended to)");
    made_ = std::filesystem::create_directories(path_, ec);
    if (ec) throw std::runtime_error(path_ + ": cannot be made (" + ec.message() + ")");
  }
  ~LegacyDir() {
    if (!kept_) {
      std::error_code ec;
      if (made_)
        std::filesystem::remove_all(path_, ec);
      else
        for (const auto& e : std::filesystem::directory_iterator(path_, ec)) std::filesystem::remove_all(e.path(), ec);
    }
  }
  void keep() { kept_ = true; }

 private:
  std::string path_;
  bool made_ = false, kept_ = false;
};

}  // namespace

std::string legacy_data_file(const std::string& dir, const std::optional<extraction::DateTime>& date,
                             const std::string& hem_code, int level) {
  char when[32] = "";
  if (date) std::snprintf(when, sizeof when, "%04d%02d%02d_%02d_", date->year, date->month, date->day, date->hour);
  return (std::filesystem::path(dir) / ("streamer_" + std::string(when) + hem_code + std::to_string(level) + ".nc")).string();
}

std::string legacy_cell_list(const std::string& dir, const std::string& hem_code, int level) {
  return (std::filesystem::path(dir) / ("cells_" + hem_code + std::to_string(level) + ".txt")).string();
}

Summary run_climatology(const Request& req, const std::function<void(const std::string&)>& note,
                        const std::function<void(std::size_t, std::size_t)>& progress) {
  const auto t0 = std::chrono::steady_clock::now();
  extraction::FieldReader reader(req.field_path, req.variable);
  extraction::Selection sel = extraction::select(reader, req.levels, req.times, req.hems);
  const Variant& v = *req.variant;

  CfHeader h;
  h.history = req.history;
  h.source = "tonguescan climatology, detection of " + std::string(v.program);
  h.sense = v.chord_side == ChordSide::inside ? "in" : "out";
  h.threshold = static_cast<float>(req.extract.threshold);
  h.input_file = req.field_path;
  h.input_variable = req.variable;
  h.nx = v.nx;
  h.ny = v.ny;
  h.spacing_deg = v.spacing_deg;
  h.hems = req.hems;
  std::unique_ptr<CfOutput> out;
  std::unique_ptr<LegacyDir> legacy;
  if (req.format == Format::cf) {
    out = std::make_unique<CfOutput>(req.output, h, reader, sel.times, sel.levels);
  } else {
    // Every output name must fit the program's name field, as fort.10's do.
    for (std::size_t t : sel.times)
      for (std::size_t k : sel.levels)
        for (Hemisphere hem : req.hems) {
          extraction::ExtractedContour c;
          c.header = extraction::record_header(reader, t, k, hem, req.extract);
          std::string name = legacy_output(req, c);
          if (name.size() > static_cast<std::size_t>(v.name_width))
            throw std::runtime_error(name + ": longer than the " + std::to_string(v.name_width) +
                                     " characters " + v.program + " takes for an output name");
        }
    legacy = std::make_unique<LegacyDir>(req.output);
  }

  const int jobs = std::max(1, req.jobs);
  Pipeline pipe(static_cast<std::size_t>(2 * jobs + 1));
  std::mutex error_m;
  std::exception_ptr error;
  auto fail = [&](std::exception_ptr e) {
    std::lock_guard lock(error_m);
    if (!error) error = e;
    pipe.abort();
  };

  std::vector<std::thread> workers;
  for (int j = 0; j < jobs; ++j) {
    workers.emplace_back([&] {
      auto run = std::make_unique<Run>();
      try {
        while (auto w = pipe.pop()) pipe.deliver(w->seq, process(req, reader, *w, *run));
      } catch (...) {
        fail(std::current_exception());
      }
    });
  }

  Summary s;
  const std::size_t fields = sel.times.size() * sel.levels.size();
  s.runs = sel.runs();
  std::thread writer([&] {
    try {
      for (std::size_t seq = 0; seq < fields; ++seq) {
        auto r = pipe.take(seq);
        if (!r) return;
        const std::size_t ti = seq / sel.levels.size(), ki = seq % sel.levels.size();
        if (out) {
          for (std::size_t hi = 0; hi < req.hems.size(); ++hi) out->write(ti, ki, req.hems[hi], r->grids[hi]);
        } else {
          // Phase B of the programs, in order, one run at a time; the field
          // reader's netCDF calls wait meanwhile.
          std::lock_guard lock(extraction::netcdf_mutex());
          for (RunOutcome& o : r->outcomes) {
            ScopedRunFailurePolicy policy;
            int status;
            try {
              status = write_run_output(o);
            } catch (const RunFailure& f) {
              status = f.status();
            }
            if (status == exit_output) throw std::runtime_error(o.output_name + ": cannot be written");
          }
          std::fflush(stdout);
        }
        for (const std::string& line : r->notes) note(line);
        s.without_contour += r->without_contour;
        s.failed += r->failed;
        s.streamers += r->streamers;
        progress((seq + 1) * req.hems.size(), s.runs);
      }
    } catch (...) {
      fail(std::current_exception());
    }
  });

  try {
    std::size_t seq = 0;
    for (std::size_t t : sel.times) {
      for (std::size_t k : sel.levels) {
        if (pipe.stopped()) break;
        Work w{seq++, t, k, std::make_unique<extraction::HorizontalField>()};
        reader.read(t, k, *w.field);
        pipe.push(std::move(w));
      }
    }
  } catch (...) {
    fail(std::current_exception());
  }
  pipe.close();
  for (auto& w : workers) w.join();
  writer.join();
  if (error) std::rethrow_exception(error);
  if (out) out->commit();
  if (legacy) legacy->keep();
  s.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  return s;
}

}  // namespace tonguescan::climatology
