#include "climatology/climatology.hpp"

#include <chrono>
#include <condition_variable>
#include <cmath>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "climatology/cf_output.hpp"
#include "climatology/in_memory_detection.hpp"
#include "extraction/field_reader.hpp"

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

Result process(const Request& req, const extraction::FieldReader& reader, const Work& w, Run& run) {
  Result r;
  const Variant& v = *req.variant;
  for (Hemisphere hem : req.hems) {
    extraction::ExtractedContour c = extraction::extract_contour(reader, *w.field, w.t, w.k, hem, req.extract);
    if (c.points.empty()) {
      // No contour: no streamer anywhere, as the programs find for an empty selection.
      r.notes.push_back(extraction::no_contour_line(reader, c, req.extract));
      ++r.without_contour;
      r.grids.emplace_back(static_cast<std::size_t>(v.nx) * static_cast<std::size_t>(v.ny), 0);
      continue;
    }
    try {
      std::span<const float> grid = detect_in_memory(v, c, run);
      std::vector<std::int16_t> cells(grid.size());
      float top = 0.0f;
      for (std::size_t k = 0; k < grid.size(); ++k) {
        cells[k] = static_cast<std::int16_t>(std::lroundf(grid[k]));
        if (grid[k] > top) top = grid[k];
      }
      r.streamers += static_cast<std::size_t>(top);
      r.grids.push_back(std::move(cells));
    } catch (const ContourTooLong& e) {
      r.notes.push_back(reader.path() + ": variable " + reader.variable() + ": " + c.header.hem_code + " level " +
                        std::to_string(c.header.level) +
                        (c.header.date ? " at " + extraction::format_date(*c.header.date) : std::string()) + ": " +
                        e.what());
      ++r.failed;
      r.grids.emplace_back();
    }
  }
  return r;
}

}  // namespace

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
  CfOutput out(req.output, h, reader, sel.times, sel.levels);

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
        for (std::size_t hi = 0; hi < req.hems.size(); ++hi) out.write(ti, ki, req.hems[hi], r->grids[hi]);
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
  out.commit();
  s.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  return s;
}

}  // namespace tonguescan::climatology
