#pragma once
// The batch journal, kept next to the manifest, so that a batch killed at
// any moment (also by SIGKILL) can be finished with --resume.
//
// Text, one record per line, each line "<payload> <checksum>" with the
// checksum (hex) of the payload. Written by appending one whole line with
// one write() and then fdatasync(), after the run's output is complete; so
// a crash leaves at most one torn last line, which a reader ignores (and a
// resumed batch cuts off before it appends).
//
// Header, written and synced before any run starts:
//   "tonguescan-journal 1 <sense> <shard> <shards> <manifest digest> <first> <end>"
//   "O <k> <size>" for each cell-list output k (in order of first use):
//       its size in bytes before the batch, -1 when it was absent.
//   "M <path digest> <size>" when the batch writes a metrics file: the
//       digest of its name as given, its size before the batch (-1 absent).
// Then one record per completed run, in run order:
//   "R <index> <status> <streamers> <cells marked> <output k or -1> <size>"
//       size: the cell list's size after this run (-1 when it did not
//       append: a data file, or a run that stopped before its output)
//       "<metrics size>": the metrics file's size after this run, -1
//       without one (absent in journals of batches before metrics files).

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tonguescan::batch {

struct JournalHeader {
  std::string sense;  // "in" or "out"
  int shard = 1, shards = 1;
  std::uint64_t manifest_digest = 0;
  std::size_t first = 0, end = 0;  // the block of run indices
  std::vector<std::int64_t> initial_sizes;  // per cell-list output
  bool metrics = false;                     // a metrics file is written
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
  std::vector<JournalRecord> records;  // the completed runs, in order
  std::uint64_t valid_bytes = 0;       // length of the whole, untorn lines
};

// Reads a journal; nothing when it is absent or its header is incomplete.
// Stops at the first torn or damaged line.
std::optional<JournalContents> read_journal(const std::string& path);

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

  // Appends one record and syncs it. Throws std::runtime_error on failure.
  void append(const JournalRecord& record);
  // Appends several records with one write and one sync (a crash between
  // them leaves whole lines and at most one torn one, as ever).
  void append(const std::vector<JournalRecord>& records);

 private:
  JournalWriter(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
  static std::string line_of(const std::string& payload);
  void write_line(const std::string& payload);
  void write_lines(const std::string& lines);
  int fd_;
  std::string path_;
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
