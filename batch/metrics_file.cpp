/*
 * Builds the CSV rows of a run and appends them to a table that several processes may share.
 * metrics_rows makes the text, MetricsHook keeps it in the run's slot until after_run is called
 * for that run, and MetricsFile writes it. Both the header check and each append hold an flock on
 * the table and read its size again under it, because size_ is the point a failed write is cut
 * back to.
 */
#include "batch/metrics_file.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "measures/csv_table.hpp"
#include "measures/measure_run.hpp"

namespace tonguescan::batch {

namespace {

// The error number is passed in because calls made after the failure, such as the ftruncate in
// write_all, may change errno.
[[noreturn]] void fail(const std::string& what, const std::string& path, int err) {
  throw std::runtime_error(what + " metrics file \"" + path + "\": " + std::strerror(err));
}

// Runs started side by side (by a shell loop or a job runner) may share one
// table: the lock keeps their header check and their rows whole.
class FileLock {
 public:
  explicit FileLock(int fd) : fd_(fd) {
    while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
    }
  }
  ~FileLock() { ::flock(fd_, LOCK_UN); }
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

 private:
  int fd_;
};

}  // namespace

std::string metrics_rows(const Run& run, const RunOutcome& outcome, const std::string& output) {
  if (outcome.status != 0 || outcome.variant == nullptr || outcome.streamers == 0) return {};
  MeasuredRun measured = measure_run(*outcome.variant, run);
  measured.identity.output = output;
  return csv_rows(measured.identity, measured.streamers);
}

MetricsFile::MetricsFile(std::string path, bool sync) : path_(std::move(path)), sync_(sync) {
  fd_ = ::open(path_.c_str(), O_RDWR | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
  if (fd_ < 0) fail("cannot open", path_, errno);
  // A constructor that throws never gets its destructor run, so the descriptor has to be closed
  // here.
  try {
    start_table();
  } catch (...) {
    ::close(fd_);
    fd_ = -1;
    throw;
  }
}

void MetricsFile::start_table() {
  // Locked before the size is read: otherwise two processes that open a new file together could
  // both find it empty and both write the header.
  FileLock lock(fd_);
  struct stat st {};
  if (::fstat(fd_, &st) != 0) fail("cannot inspect", path_, errno);
  size_ = static_cast<std::int64_t>(st.st_size);
  const std::string header = csv_header();
  if (size_ == 0) {
    write_all(header);
    return;
  }
  std::string head(header.size(), '\0');
  // A file shorter than the header gives a short read and is refused like one with other contents.
  const ssize_t k = ::pread(fd_, head.data(), head.size(), 0);
  if (k != static_cast<ssize_t>(head.size()) || head != header) {
    throw std::runtime_error("metrics file \"" + path_ +
                             "\" is not empty and does not start with the header line of the streamer table");
  }
}

MetricsFile::~MetricsFile() {
  if (fd_ >= 0) ::close(fd_);
}

// The caller must hold the lock and have set size_ to the file's current length. With size_ 1000,
// a 500-byte append that fails after 300 bytes is truncated to 1000 again; size_ moves to 1500
// only on success.
void MetricsFile::write_all(const std::string& bytes) {
  std::size_t done = 0;
  int err = 0;
  while (done < bytes.size()) {
    const ssize_t k = ::write(fd_, bytes.data() + done, bytes.size() - done);
    if (k < 0 && errno == EINTR) continue;
    if (k <= 0) {
      // A write that returns 0 sets no errno, so it is reported as a full disk.
      err = k < 0 ? errno : ENOSPC;
      break;
    }
    done += static_cast<std::size_t>(k);
  }
  if (err == 0 && sync_ && ::fdatasync(fd_) != 0) err = errno;
  if (err != 0) {
    // A partial row would end the table in a broken line.
    (void)!::ftruncate(fd_, static_cast<off_t>(size_));
    fail("cannot write", path_, err);
  }
  size_ += static_cast<std::int64_t>(bytes.size());
}

void MetricsFile::append(const std::string& rows) {
  if (rows.empty()) return;
  FileLock lock(fd_);
  // Another process may have appended since: the cut-back of a failed
  // write goes to the size at this append's start.
  struct stat st {};
  if (::fstat(fd_, &st) != 0) fail("cannot inspect", path_, errno);
  size_ = static_cast<std::int64_t>(st.st_size);
  write_all(rows);
}

void MetricsHook::after_run(const RunRecord& record) {
  // The slot is emptied whatever the status, so written or dropped rows do not pile up over a long
  // batch.
  std::string rows = std::move(rows_[record.index]);
  rows_[record.index].shrink_to_fit();
  if (record.status == 0) file_.append(rows);
}

}  // namespace tonguescan::batch
