#include "climatology/streamer_table.hpp"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <optional>
#include <sstream>
#include <stdexcept>

#include "batch/journal.hpp"
#include "climatology/streamer_contents.hpp"
#include "datafile/cf_file.hpp"
#include "files/atomic_replace.hpp"
#include "measures/csv_table.hpp"
#include "measures/measure_run.hpp"
#include "measures/run_line.hpp"
#include "measures/streamer_table_nc.hpp"

namespace tonguescan::climatology {

namespace {

// Runs read back from OUT.streamers at a time for the table's outputs: a
// few megabytes of rows, and few netCDF calls per column.
constexpr std::size_t runs_per_batch = 4096;

std::string rows_path_of(const std::string& output) {
  std::string p = output;
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  return p + ".streamers";
}

std::string text_attribute(const cf::Dataset& nc, int varid, const char* name) {
  std::string text;
  if (nc.get_att_text(varid, name, text) != 0) return {};
  return text;
}

}  // namespace

StreamerTable::StreamerTable(const Request& req)
    : variant_(*req.variant),
      input_(req.field_path),
      output_(req.output),
      rows_path_(rows_path_of(req.output)),
      hems_(req.hems.size()),
      contents_(climatology::contents_columns(req.mean_of)),
      resume_(req.resume),
      cf_(req.format == Format::cf) {}

void StreamerTable::start() {
  if (started_) return;
  started_ = true;
  // The runs the journal of an interrupted attempt records, and which of
  // them have rows. (A CF file whose partial file is gone starts afresh, as
  // the climatology does.)
  std::size_t recorded = 0;
  std::map<std::size_t, bool> with_rows;
  if (resume_ && (!cf_ || std::filesystem::exists(output_ + ".part"))) {
    if (const auto j = batch::read_journal(journal_path(output_))) {
      recorded = j->records.size();
      for (const batch::JournalRecord& r : j->records) with_rows[r.index] = r.status == 0 && r.streamers > 0;
    }
  }
  // The rows of the recorded runs are the start of the file (its lines are
  // in run order, as the journal's records): the file is cut back to them
  // and continued, never read into memory whole.
  std::uintmax_t kept = 0;
  if (recorded > 0) {
    std::ifstream in(rows_path_, std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
      if (in.eof()) break;  // no line feed: torn
      line += '\n';
      auto r = parse_run_line(line);
      if (!r || r->index >= recorded) break;
      with_rows.erase(r->index);
      kept += line.size();
      shape_.add(r->run);
    }
    for (const auto& [index, rows] : with_rows) {
      if (rows) {
        throw std::runtime_error(rows_path_ + ": the streamer table of the interrupted climatology lacks run " +
                                 std::to_string(index) + "; run without --resume");
      }
    }
  }
  std::error_code absent;
  if (kept > 0) std::filesystem::resize_file(rows_path_, kept, absent);
  rows_ = std::fopen(rows_path_.c_str(), kept > 0 ? "ab" : "wb");
  if (rows_ == nullptr) throw std::runtime_error(rows_path_ + ": cannot be created: " + std::strerror(errno));
  if (std::fflush(rows_) != 0) throw std::runtime_error(rows_path_ + ": cannot be written: " + std::strerror(errno));
}

StreamerTable::~StreamerTable() {
  if (rows_ != nullptr) std::fclose(rows_);
}

void StreamerTable::detected(const RunPlace& place, const Run& run, const RunOutcome& outcome) {
  if (outcome.status != 0 || outcome.streamers == 0) return;
  MeasuredRun m = measure_run(variant_, run);
  m.identity.input = input_;
  // The legacy format's runs name their own output file, as a batch's do.
  if (cf_) m.identity.output = output_;
  // Every row carries its run's date, also where the records have none (the
  // inside program's), so that the rows of either sense can be joined to
  // other data.
  if (m.identity.date.empty() && place.date) {
    char date[32];
    std::snprintf(date, sizeof date, "%04d-%02d-%02d %02d", place.date->year, place.date->month, place.date->day,
                  place.date->hour);
    m.identity.date = date;
  }
  for (StreamerRecord& s : m.streamers) {
    s.contents.assign(contents_.size(), std::numeric_limits<double>::quiet_NaN());
    if (place.contents != nullptr && s.number >= 1 && static_cast<std::size_t>(s.number) <= place.contents->size())
      s.contents = (*place.contents)[static_cast<std::size_t>(s.number - 1)];
  }
  table_.measured(place.index, std::move(m));
}

void StreamerTable::written(const RunPlace& place, const RunOutcome&, int status) {
  start();
  std::optional<MeasuredRun> run = table_.take(place.index, status == 0);
  if (!run) return;
  // The line's time is the run index; the time of the run's step on the
  // file's own axis is looked up at the end.
  const std::string line = run_line({place.index, static_cast<double>(place.index), *run});
  if (std::fwrite(line.data(), 1, line.size(), rows_) != line.size() || std::fflush(rows_) != 0) {
    throw std::runtime_error(rows_path_ + ": cannot be written: " + std::strerror(errno));
  }
  shape_.add(*run);
}

void StreamerTable::for_each_batch(
    std::size_t batch, const std::function<void(std::span<const MeasuredRun>, std::span<const std::size_t>)>& each) {
  start();
  if (std::fflush(rows_) != 0) throw std::runtime_error(rows_path_ + ": cannot be written: " + std::strerror(errno));
  std::ifstream in(rows_path_, std::ios::binary);
  if (!in) throw std::runtime_error(rows_path_ + ": cannot be read: " + std::strerror(errno));
  std::vector<MeasuredRun> runs;
  std::vector<std::size_t> index;
  std::size_t rows = 0;
  const auto hand_over = [&] {
    if (runs.empty()) return;
    each(runs, index);
    runs.clear();
    index.clear();
  };
  std::string line;
  while (std::getline(in, line)) {
    if (in.eof()) throw std::runtime_error(rows_path_ + ": damaged (its last line is torn); run again");
    line += '\n';
    auto r = parse_run_line(line);
    // Every line of the file was written whole by this table (or kept by
    // start()), so a line that does not read back is damage from outside.
    if (!r) throw std::runtime_error(rows_path_ + ": damaged (a line does not read back); run again");
    rows += r->run.streamers.size();
    runs.push_back(std::move(r->run));
    index.push_back(r->index);
    if (runs.size() == batch) hand_over();
  }
  if (in.bad()) throw std::runtime_error(rows_path_ + ": cannot be read: " + std::strerror(errno));
  hand_over();
  if (rows != shape_.rows) throw std::runtime_error(rows_path_ + ": holds other rows than were written; run again");
}

void StreamerTable::before_commit(int ncid) {
  start();
  // Run index: time step outermost, then level, then hemisphere.
  const cf::Dataset nc(ncid);
  int level_dim = -1, time_var = -1;
  std::size_t levels = 1;
  if (nc.find_dim("level", level_dim) == 0) nc.dim_length(level_dim, levels);
  const std::size_t per_step = std::max<std::size_t>(1, levels * hems_);
  std::vector<double> time;
  std::string units, calendar;
  cf::VarInfo time_info;
  // Only a time along one dimension is read.
  if (nc.find_var("time", time_var) == 0 && nc.var_info(time_var, time_info) == 0 && time_info.dims.size() == 1) {
    std::size_t n = 0;
    nc.dim_length(time_info.dims[0], n);
    time.resize(n);
    if (n > 0 && nc.get_var<double>(time_var, time) != 0) time.clear();
    units = text_attribute(nc, time_var, "units");
    calendar = text_attribute(nc, time_var, "calendar");
  }
  const bool timed = !units.empty() && !time.empty();
  StreamerTableNcWriter writer;
  int status = writer.define(ncid, shape_, timed ? units.c_str() : nullptr,
                             timed && !calendar.empty() ? calendar.c_str() : nullptr, contents_);
  std::vector<double> value;
  if (status == 0) {
    for_each_batch(runs_per_batch, [&](std::span<const MeasuredRun> runs, std::span<const std::size_t> index) {
      if (status != 0) return;
      value.clear();
      for (std::size_t i : index) {
        const std::size_t t = i / per_step;
        value.push_back(t < time.size() ? time[t] : 0.0);
      }
      status = writer.put(runs, value);
    });
  }
  if (status != 0) {
    throw std::runtime_error(output_ + ": the streamer table cannot be written (" + cf::error_text(status) + ")");
  }
}

void StreamerTable::write_csv(const std::string& path) {
  files::PendingFile file(path);
  file.write(csv_header(contents_));
  for_each_batch(runs_per_batch, [&](std::span<const MeasuredRun> runs, std::span<const std::size_t>) {
    std::string text;
    for (const MeasuredRun& r : runs) text += csv_rows(r.identity, r.streamers);
    file.write(text);
  });
  file.commit();
}

void StreamerTable::finish() {
  if (!started_) return;  // its file was never touched
  if (rows_ != nullptr) {
    std::fclose(rows_);
    rows_ = nullptr;
  }
  std::error_code ignored;
  std::filesystem::remove(rows_path_, ignored);
}

}  // namespace tonguescan::climatology
