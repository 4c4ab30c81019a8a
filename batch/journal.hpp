#pragma once
// The batch journal, kept next to the manifest, so that a batch killed at
// any moment (also by SIGKILL) can be finished with --resume.
//
// Text, one record per line, each line "<payload> <checksum>" with the
// checksum (hex) of the payload. Each line is appended with one write(),
// and a run's record only after the run's output files are on disk; so a
// crash leaves at most one torn last line, which a reader ignores (and a
// resumed batch cuts off before it appends), and never a record of a run
// whose output is not complete.
//
// A journal reaches its name whole (written aside, then linked or renamed):
// first, while the lock is taken, as the single line
//   "tonguescan-journal-pending" of a process that has not started yet,
// then replaced by its header, written and synced before any run starts:
//   "tonguescan-journal 1 <sense> <shard> <shards> <manifest digest> <first> <end>"
//   "O <k> <size>" for each cell-list output k (in order of first use):
//       its size in bytes before the batch, -1 when it was absent.
//   "M <name digest> <size>" when the batch writes a metrics table: the
//       digest of its name as given, its size before the batch (-1 absent).
// Then, in any order after the header:
//   "P <pid>" for each process that wrote to the journal (its data files'
//       temporary names carry the pid: a resumed batch removes the ones a
//       killed process left behind);
//   one record per completed run, in run order (indices 0, 1, 2, ... of
//   the block):
//   "R <index> <status> <streamers> <cells marked> <output k or -1> <size>"
//       size: the cell list's size after this run (-1 when it did not
//       append: a data file, or a run that stopped before its output)
//       "<metrics size>": the metrics table's size after this run, -1
//       without one.

#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace tonguescan::batch {

struct JournalHeader {
  std::string sense;  // "in" or "out"
  int shard = 1, shards = 1;
  std::uint64_t manifest_digest = 0;
  std::size_t first = 0, end = 0;           // the block of run indices
  std::vector<std::int64_t> initial_sizes;  // per cell-list output
  bool metrics = false;                     // a metrics table is written
  std::uint64_t metrics_digest = 0;         // of its name
  std::int64_t metrics_initial_size = -1;
  bool operator==(const JournalHeader&) const = default;
};

struct JournalRecord {
  std::size_t index = 0;
  int status = 0;
  std::int64_t streamers = 0, cells_marked = 0;
  int output = -1;
  std::int64_t size = -1;
  std::int64_t metrics_size = -1;
};

struct JournalContents {
  JournalHeader header;
  std::vector<JournalRecord> records;        // the completed runs, in order
  std::vector<long> pids;                    // processes that wrote the journal
  std::uint64_t valid_bytes = 0;             // length of the whole, untorn lines
  std::vector<std::uint64_t> record_starts;  // offset of each record's line
};

// Reads a journal; nothing when it is absent, pending or its header is
// incomplete.
// Stops at the first torn or damaged line.
std::optional<JournalContents> read_journal(const std::string& path);

// The journal as --resume takes it: nothing when there was none before this
// process (`existed` false: the lock may have just made it empty). A
// pending journal (of a process that stopped before its first run) is none
// either. A journal that was there and whose header cannot be read throws
// BadInputError: its outputs may already hold runs, which a fresh
// start would append a second time. The records end before the first run
// whose output could not be written (status 2: a full disk, a directory
// missing): the resume runs it again, and the journal is cut back there
// when the writer resumes. A run that failed on its input (status 1) fails
// the same way again and stays done.
std::optional<JournalContents> read_journal_to_resume(const std::string& path, bool existed);

class JournalLock;

class JournalWriter {
 public:
  // Creates (replacing) the journal and writes the synced header.
  static JournalWriter create(const std::string& path, const JournalHeader& header);
  // Opens an existing journal for appending after its valid_bytes (the torn
  // rest is cut off).
  static JournalWriter resume(const std::string& path, std::uint64_t valid_bytes);

  JournalWriter(JournalWriter&& other) noexcept;
  JournalWriter& operator=(JournalWriter&&) = delete;
  ~JournalWriter();

  // Append one line; throw std::runtime_error on failure. Only sync()
  // makes them durable (a killed process loses nothing that write() took;
  // a power cut may lose what was not synced).
  void append(const JournalRecord& record);
  void append_pid(long pid);
  void sync();
  // A second hold on this journal's lock (create() locks the journal it
  // puts in place of the old one).
  JournalLock share_lock() const;

 private:
  JournalWriter(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
  void write_line(const std::string& payload);
  int fd_;
  std::string path_;
};

// An exclusive lock on a journal, held for a whole batch, so that a second
// batch on the same manifest (and shard) cannot cut back or append to the
// files of one that is running. An flock(2) on the journal itself: the
// system drops it when the process ends, also by SIGKILL.
class JournalLock {
 public:
  friend class JournalWriter;
  // Nothing when another process holds the lock; throws std::runtime_error
  // when the journal cannot be opened.
  static std::optional<JournalLock> try_lock(const std::string& path);
  JournalLock(JournalLock&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  JournalLock& operator=(JournalLock&&) = delete;
  ~JournalLock();

 private:
  explicit JournalLock(int fd) : fd_(fd) {}
  int fd_;
};

// Writes the records of completed runs on a thread of its own, so that the
// batch's writer never waits for a disk: each time it wakes it takes every
// record submitted so far, syncs the files those runs wrote (each file
// once), appends the records in order and syncs the journal. With N
// records per wake this is one journal sync for N runs; no record is
// written before its run's files are durable.
// After a failure (a journal that cannot be written, a file that cannot be
// synced) nothing more is written, so the journal stays a prefix of the
// completed runs; finish() reports the failure.
class JournalCommitter {
 public:
  // after_record: called on the committer's thread after each record's
  // write, before the sync (a hook for tests that kill the process there).
  explicit JournalCommitter(JournalWriter writer, std::function<void(std::size_t index)> after_record = {});
  ~JournalCommitter();
  JournalCommitter(const JournalCommitter&) = delete;
  JournalCommitter& operator=(const JournalCommitter&) = delete;

  // Queues the record of a completed run; `files` are synced before it is
  // written, `dirs` (directories of files created by rename) too.
  void submit(const JournalRecord& record, std::vector<std::string> files, std::vector<std::string> dirs);
  // Writes what is queued and ends the thread; throws the first failure.
  void finish();

 private:
  struct Pending {
    JournalRecord record;
    std::vector<std::string> files, dirs;
  };
  void loop();
  JournalWriter writer_;
  std::function<void(std::size_t)> after_record_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::vector<Pending> queue_;
  bool stopping_ = false, finished_ = false;
  std::exception_ptr failure_;
  std::thread thread_;
};

// Size of a file in bytes, -1 when it is absent.
std::int64_t size_or_absent(const std::string& path);

// Brings a cell list back to the size it had after the last completed run
// that appended to it (or before the batch; -1: it did not exist), so that
// the runs that follow append exactly where the uninterrupted batch would
// have. Throws std::runtime_error when the file is shorter than that.
void cut_back(const std::string& path, std::int64_t size);

// Journal path for a manifest (sharded runs keep one journal per shard).
std::string journal_path(const std::string& manifest, int shard, int shards);

}  // namespace tonguescan::batch
