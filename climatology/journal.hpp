#pragma once
// Resume journal of a climatology: an append-only text file whose first line
// identifies the request and whose following lines each record one field
// (time step and level, all hemispheres) whose outputs are on disk:
//
//   tonguescan climatology journal <digest of the request>
//   <sequence number> [<cell-list size in bytes> ...]
//
// Each line is flushed to the disk (fsync) before the next field is written,
// so after an interruption the journal never claims more than is written;
// a last line cut short is ignored.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tonguescan::climatology {

struct JournalEntry {
  std::size_t seq = 0;
  std::vector<std::int64_t> sizes;
};

class Journal {
 public:
  // Starts a new journal (replacing any) for a request of `digest`.
  static Journal create(const std::string& path, std::uint64_t digest);
  // Opens an existing journal to continue it. Throws std::runtime_error
  // when it is missing or belongs to another request.
  static Journal resume(const std::string& path, std::uint64_t digest);
  ~Journal();
  Journal(Journal&&) noexcept;
  Journal& operator=(Journal&&) = delete;

  // The last complete entry, if any.
  const std::optional<JournalEntry>& last() const { return last_; }
  // Appends an entry and makes it durable.
  void record(const JournalEntry& e);
  // Removes the journal (after the climatology has finished).
  void remove();

 private:
  Journal(std::string path, int fd) : path_(std::move(path)), fd_(fd) {}
  std::string path_;
  int fd_ = -1;
  std::optional<JournalEntry> last_;
};

// 64-bit FNV-1a of a text.
std::uint64_t digest_of_text(const std::string& text);

}  // namespace tonguescan::climatology
