#include "batch/journal.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <stdexcept>

#include "batch/manifest.hpp"
#include "driver/errors.hpp"

namespace tonguescan::batch {

namespace {

std::string checksum(const std::string& payload) {
  char buf[24];
  std::snprintf(buf, sizeof buf, "%016" PRIx64, digest_of(payload));
  return buf;
}

// The payload of a whole, intact line; nothing for a torn or damaged one.
std::optional<std::string> intact(const std::string& line) {
  const std::size_t blank = line.rfind(' ');
  if (blank == std::string::npos) return std::nullopt;
  std::string payload = line.substr(0, blank);
  if (line.substr(blank + 1) != checksum(payload)) return std::nullopt;
  return payload;
}

[[noreturn]] void fail(const std::string& what, const std::string& path) {
  throw std::runtime_error(what + " journal \"" + path + "\": " + std::strerror(errno));
}

// Makes a file (or a directory's entries) durable; a file that is gone
// (replaced or removed by a later run) has nothing to sync.
void sync_path(const std::string& path, bool directory) {
  const int fd = ::open(path.c_str(), (directory ? O_DIRECTORY : 0) | O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) return;
    throw std::runtime_error("cannot open \"" + path + "\" to sync it: " + std::strerror(errno));
  }
  const int rc = directory ? ::fsync(fd) : ::fdatasync(fd);
  const int err = errno;
  ::close(fd);
  // Some file systems cannot sync a directory; its entries are then as
  // durable as that file system makes them.
  if (rc != 0 && !(directory && (err == EINVAL || err == EBADF))) {
    errno = err;
    throw std::runtime_error("cannot sync \"" + path + "\": " + std::strerror(errno));
  }
}

// Syncs many files at once from a few threads: a file system commits
// syncs that wait together in one go (a data-file batch syncs two files per
// run, which one after the other would take longer than the runs).
void sync_all(const std::vector<std::string>& paths, bool directory) {
  constexpr std::size_t max_threads = 8;
  const std::size_t n = std::min(max_threads, paths.size());
  if (n <= 1) {
    for (const std::string& p : paths) sync_path(p, directory);
    return;
  }
  std::vector<std::exception_ptr> failure(n);
  std::vector<std::thread> threads;
  for (std::size_t t = 0; t < n; ++t) {
    threads.emplace_back([&, t] {
      try {
        for (std::size_t k = t; k < paths.size(); k += n) sync_path(paths[k], directory);
      } catch (...) {
        failure[t] = std::current_exception();
      }
    });
  }
  for (std::thread& th : threads) th.join();
  for (const std::exception_ptr& f : failure) {
    if (f) std::rethrow_exception(f);
  }
}

// The first line of a journal that a process made to hold its lock, before
// it knew its header: no run of that process started, so it holds no work.
const char* const pending_payload = "tonguescan-journal-pending";

std::string directory_of(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string(".") : path.substr(0, slash == 0 ? 1 : slash);
}

// A journal's content reaches its name only whole: written and synced under
// another name (`path`.new-<pid>, locked while it is written), then linked
// or renamed onto `path`. So a process killed at any moment leaves at
// `path` no journal, a pending one or a whole header, never a torn header,
// and a journal whose header cannot be read has been damaged after it was
// written (a cut, an edit): its outputs may hold runs.
// Returns the file, open and locked; `temp` is its name.
int write_aside(const std::string& path, const std::string& content, std::string& temp) {
  temp = path + ".new-" + std::to_string(static_cast<long>(::getpid()));
  const int fd = ::open(temp.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0666);
  // Failures name the journal: the aside name is this file's own affair.
  if (fd < 0) fail("cannot open", path);
  std::size_t done = 0;
  bool ok = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
  while (ok && done < content.size()) {
    const ssize_t k = ::write(fd, content.data() + done, content.size() - done);
    if (k < 0 && errno == EINTR) continue;
    ok = k > 0;
    if (ok) done += static_cast<std::size_t>(k);
  }
  if (!ok || ::fdatasync(fd) != 0) {
    const int err = errno;
    ::close(fd);
    ::unlink(temp.c_str());
    errno = err;
    fail("cannot write", path);
  }
  return fd;
}

std::string line_of(const std::string& payload) { return payload + " " + checksum(payload) + "\n"; }

// Whether `fd` is still the file at `path` (a lock on a journal that a
// later process replaced holds nothing).
bool still_there(int fd, const std::string& path) {
  struct stat a {
  }, b{};
  return ::fstat(fd, &a) == 0 && ::stat(path.c_str(), &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// The files `path`.new-<pid> of processes killed while they wrote them
// (a file still being written is locked by its writer).
void remove_stale_asides(const std::string& path) {
  const std::string dir = directory_of(path);
  const std::string base = path.substr(path.rfind('/') == std::string::npos ? 0 : path.rfind('/') + 1) + ".new-";
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
    const std::string name = entry.path().filename().string();
    if (name.size() <= base.size() || name.compare(0, base.size(), base) != 0 ||
        name.find_first_not_of("0123456789", base.size()) != std::string::npos)
      continue;
    const int fd = ::open(entry.path().c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) continue;
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) ::unlink(entry.path().c_str());
    ::close(fd);
  }
}

}  // namespace

std::string journal_path(const std::string& manifest, int shard, int shards) {
  if (shards <= 1) return manifest + ".journal";
  return manifest + ".shard-" + std::to_string(shard) + "-of-" + std::to_string(shards) + ".journal";
}

std::optional<JournalContents> read_journal(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream all;
  all << in.rdbuf();
  const std::string text = all.str();
  JournalContents j;
  std::size_t pos = 0;
  bool header_seen = false;
  std::size_t outputs_expected = 0;
  while (pos < text.size()) {
    const std::size_t end = text.find('\n', pos);
    if (end == std::string::npos) break;  // torn last line
    const auto payload = intact(text.substr(pos, end - pos));
    if (!payload) break;
    std::istringstream fields(*payload);
    std::string kind;
    fields >> kind;
    if (!header_seen) {
      int version = 0;
      std::string digest;
      if (kind != "tonguescan-journal") return std::nullopt;
      fields >> version >> j.header.sense >> j.header.shard >> j.header.shards >> digest >> j.header.first >>
          j.header.end >> outputs_expected;
      if (!fields || version != 1) return std::nullopt;
      // Any text can carry a valid checksum (a journal edited by hand and
      // signed again): a digest that is no hex number is a foreign journal.
      char* digest_end = nullptr;
      errno = 0;
      j.header.manifest_digest = std::strtoull(digest.c_str(), &digest_end, 16);
      if (errno != 0 || digest.empty() || *digest_end != '\0' || digest.front() == '-' || digest.front() == '+') {
        return std::nullopt;
      }
      header_seen = true;
    } else if (kind == "O") {
      int k = -1;
      std::int64_t size = -1;
      fields >> k >> size;
      if (!fields || k != static_cast<int>(j.header.initial_sizes.size())) break;
      j.header.initial_sizes.push_back(size);
    } else if (kind == "M") {
      std::string digest;
      fields >> digest >> j.header.metrics_initial_size;
      char* digest_end = nullptr;
      errno = 0;
      j.header.metrics_digest = std::strtoull(digest.c_str(), &digest_end, 16);
      if (!fields || j.header.metrics || errno != 0 || digest.empty() || *digest_end != '\0') break;
      j.header.metrics = true;
    } else if (kind == "P") {
      long pid = 0;
      fields >> pid;
      if (!fields) break;
      j.pids.push_back(pid);
    } else if (kind == "R") {
      if (j.header.initial_sizes.size() != outputs_expected) break;
      JournalRecord r;
      fields >> r.index >> r.status >> r.streamers >> r.cells_marked >> r.output >> r.size;
      // The records are the runs of the block from its start, in order.
      if (!fields || r.index != j.records.size()) break;
      if (!(fields >> r.metrics_size)) r.metrics_size = -1;
      j.records.push_back(r);
      j.record_starts.push_back(pos);
    } else {
      break;
    }
    pos = end + 1;
    j.valid_bytes = pos;
  }
  if (!header_seen || j.header.initial_sizes.size() != outputs_expected) return std::nullopt;
  return j;
}

namespace {

// A journal that holds only the pending line of a process that stopped
// before its header (it started no run).
bool is_pending(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return text == line_of(pending_payload);
}

}  // namespace

std::optional<JournalContents> read_journal_to_resume(const std::string& path, bool existed) {
  if (!existed) return std::nullopt;
  std::optional<JournalContents> j = read_journal(path);
  if (!j && is_pending(path)) return std::nullopt;
  if (!j) {
    throw BadInputError("journal \"" + path +
                        "\" is damaged (its header cannot be read): the outputs may hold some of the runs "
                        "already; remove them and the journal, then run again without --resume");
  }
  for (std::size_t k = 0; k < j->records.size(); ++k) {
    if (j->records[k].status == exit_output) {
      j->valid_bytes = j->record_starts[k];
      j->records.resize(k);
      j->record_starts.resize(k);
      break;
    }
  }
  return j;
}

std::optional<JournalLock> JournalLock::try_lock(const std::string& path) {
  for (;;) {
    int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0 && errno == ENOENT) {
      // No journal yet: a pending one, whole and locked, takes the name
      // only if no other process made one meanwhile.
      std::string temp;
      fd = write_aside(path, line_of(pending_payload), temp);
      const bool linked = ::link(temp.c_str(), path.c_str()) == 0;
      const int err = errno;
      ::unlink(temp.c_str());
      if (!linked) {
        ::close(fd);
        if (err == EEXIST) continue;
        errno = err;
        fail("cannot create", path);
      }
      sync_path(directory_of(path), true);
      remove_stale_asides(path);
      return JournalLock(fd);
    }
    if (fd < 0) fail("cannot open", path);
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
      if (errno == EINTR) continue;
      const int err = errno;
      ::close(fd);
      if (err == EWOULDBLOCK) return std::nullopt;
      errno = err;
      fail("cannot lock", path);
    }
    // Replaced between the open and the lock by the process that held it:
    // the lock must be on the file that is there now.
    if (!still_there(fd, path)) {
      ::close(fd);
      continue;
    }
    remove_stale_asides(path);
    return JournalLock(fd);
  }
}

JournalLock::~JournalLock() {
  if (fd_ >= 0) ::close(fd_);
}

JournalWriter JournalWriter::create(const std::string& path, const JournalHeader& h) {
  char digest[24];
  std::snprintf(digest, sizeof digest, "%016" PRIx64, h.manifest_digest);
  std::ostringstream head;
  head << "tonguescan-journal 1 " << h.sense << ' ' << h.shard << ' ' << h.shards << ' ' << digest << ' ' << h.first
       << ' ' << h.end << ' ' << h.initial_sizes.size();
  std::string content = line_of(head.str());
  for (std::size_t k = 0; k < h.initial_sizes.size(); ++k) {
    content += line_of("O " + std::to_string(k) + " " + std::to_string(h.initial_sizes[k]));
  }
  if (h.metrics) {
    std::snprintf(digest, sizeof digest, "%016" PRIx64, h.metrics_digest);
    content += line_of(std::string("M ") + digest + " " + std::to_string(h.metrics_initial_size));
  }
  // Locked before it takes the name, so that the lock goes over to the new
  // journal with it.
  std::string temp;
  const int fd = write_aside(path, content, temp);
  if (::rename(temp.c_str(), path.c_str()) != 0) {
    const int err = errno;
    ::close(fd);
    ::unlink(temp.c_str());
    errno = err;
    fail("cannot create", path);
  }
  JournalWriter w(fd, path);
  sync_path(directory_of(path), true);
  return w;
}

JournalWriter JournalWriter::resume(const std::string& path, std::uint64_t valid_bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
  if (fd < 0) fail("cannot open", path);
  if (::ftruncate(fd, static_cast<off_t>(valid_bytes)) != 0 || ::fdatasync(fd) != 0) {
    const int err = errno;
    ::close(fd);
    errno = err;
    fail("cannot cut back", path);
  }
  return JournalWriter(fd, path);
}

JournalWriter::JournalWriter(JournalWriter&& other) noexcept : fd_(other.fd_), path_(std::move(other.path_)) {
  other.fd_ = -1;
}

JournalWriter::~JournalWriter() {
  if (fd_ >= 0) ::close(fd_);
}

void JournalWriter::write_line(const std::string& payload) {
  const std::string line = line_of(payload);
  std::size_t done = 0;
  while (done < line.size()) {
    const ssize_t k = ::write(fd_, line.data() + done, line.size() - done);
    if (k < 0 && errno == EINTR) continue;
    if (k <= 0) fail("cannot write", path_);
    done += static_cast<std::size_t>(k);
  }
}

JournalLock JournalWriter::share_lock() const {
  const int fd = ::fcntl(fd_, F_DUPFD_CLOEXEC, 0);
  if (fd < 0) fail("cannot lock", path_);
  return JournalLock(fd);
}

void JournalWriter::sync() {
  if (::fdatasync(fd_) != 0) fail("cannot sync", path_);
}

void JournalWriter::append_pid(long pid) { write_line("P " + std::to_string(pid)); }

void JournalWriter::append(const JournalRecord& r) {
  std::ostringstream line;
  line << "R " << r.index << ' ' << r.status << ' ' << r.streamers << ' ' << r.cells_marked << ' ' << r.output << ' '
       << r.size << ' ' << r.metrics_size;
  write_line(line.str());
}

JournalCommitter::JournalCommitter(JournalWriter writer, std::function<void(std::size_t)> after_record)
    : writer_(std::move(writer)), after_record_(std::move(after_record)), thread_([this] { loop(); }) {}

JournalCommitter::~JournalCommitter() {
  try {
    finish();
  } catch (...) {
    // Reported by an explicit finish(); a destructor on an unwinding path
    // only has to end the thread.
  }
}

void JournalCommitter::submit(const JournalRecord& record, std::vector<std::string> files,
                              std::vector<std::string> dirs) {
  {
    std::lock_guard lock(mutex_);
    queue_.push_back({record, std::move(files), std::move(dirs)});
  }
  wake_.notify_one();
}

void JournalCommitter::finish() {
  if (!finished_) {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    wake_.notify_one();
    thread_.join();
    finished_ = true;
  }
  if (failure_) std::rethrow_exception(failure_);
}

void JournalCommitter::loop() {
  std::vector<Pending> group;
  for (;;) {
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
      if (queue_.empty()) return;
      group.swap(queue_);
    }
    if (failure_) {
      group.clear();
      continue;
    }
    try {
      std::set<std::string> files, dirs;
      for (const Pending& p : group) {
        files.insert(p.files.begin(), p.files.end());
        dirs.insert(p.dirs.begin(), p.dirs.end());
      }
      sync_all(std::vector<std::string>(files.begin(), files.end()), false);
      sync_all(std::vector<std::string>(dirs.begin(), dirs.end()), true);
      for (const Pending& p : group) {
        writer_.append(p.record);
        if (after_record_) after_record_(p.record.index);
      }
      writer_.sync();
    } catch (...) {
      failure_ = std::current_exception();
    }
    group.clear();
  }
}

std::int64_t size_or_absent(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    if (errno == ENOENT) return -1;
    throw std::runtime_error("cannot inspect \"" + path + "\": " + std::strerror(errno));
  }
  return static_cast<std::int64_t>(st.st_size);
}

void cut_back(const std::string& path, std::int64_t size) {
  const std::int64_t now = size_or_absent(path);
  if (size < 0) {
    if (now >= 0 && ::unlink(path.c_str()) != 0) {
      throw std::runtime_error("cannot remove \"" + path + "\": " + std::strerror(errno));
    }
    return;
  }
  if (now < size) {
    throw std::runtime_error("cannot resume: \"" + path + "\" holds " + std::to_string(now < 0 ? 0 : now) +
                             " bytes, the journal says at least " + std::to_string(size));
  }
  if (now > size && ::truncate(path.c_str(), static_cast<off_t>(size)) != 0) {
    throw std::runtime_error("cannot cut back \"" + path + "\": " + std::strerror(errno));
  }
}

}  // namespace tonguescan::batch
