/*
 * Keeps a line-by-line log of a batch's runs from which an interrupted batch can go on. Each line
 * is a payload, a blank and the payload's checksum: first a header, then one O line per initial
 * output size, then one R line per run. read_journal accepts lines up to the first that is torn,
 * damaged or out of place and reports their length as valid_bytes. JournalWriter::resume needs
 * that length to cut off the rest before new lines are appended.
 */
#include "cli/journal.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "cli/manifest.hpp"

namespace tonguescan::batch {

namespace {

// Padded with zeros to 16 hex digits, because the reader compares checksums as text.
std::string checksum(const std::string& payload) {
  char buf[24];
  std::snprintf(buf, sizeof buf, "%016" PRIx64, digest_of(payload));
  return buf;
}

// The payload of a whole, intact line; nothing for a torn or damaged one.
std::optional<std::string> intact(const std::string& line) {
  // The payload has blanks of its own, so the last one marks where the checksum begins.
  const std::size_t blank = line.rfind(' ');
  if (blank == std::string::npos) return std::nullopt;
  std::string payload = line.substr(0, blank);
  if (line.substr(blank + 1) != checksum(payload)) return std::nullopt;
  return payload;
}

// Reads errno, so it has to be called before anything else can change it.
[[noreturn]] void fail(const std::string& what, const std::string& path) {
  throw std::runtime_error(what + " journal \"" + path + "\": " + std::strerror(errno));
}

}  // namespace

// One shard or fewer gives the plain name; shard 2 of 4 of runs.txt gives
// runs.txt.shard-2-of-4.journal.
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
    // Reading stops here instead of skipping the line: valid_bytes describes an unbroken start of
    // the file, and a resumed writer cuts away all that follows it.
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
      // strtoull reports overflow only through errno and does not reset it on success, so an old
      // error would look like a bad digest. It also accepts a sign, hence the test of the first
      // character below.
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
      // O lines have to be numbered 0, 1, 2 and so on without gaps: with two sizes read, only "O
      // 2" is accepted next.
      if (!fields || k != static_cast<int>(j.header.initial_sizes.size())) break;
      j.header.initial_sizes.push_back(size);
    } else if (kind == "R") {
      // A run's record counts only once all the sizes promised by the header have been read.
      if (j.header.initial_sizes.size() != outputs_expected) break;
      JournalRecord r;
      fields >> r.index >> r.status >> r.streamers >> r.cells_marked >> r.output >> r.size;
      if (!fields) break;
      j.records.push_back(r);
    } else {
      break;
    }
    // Reached only by an accepted line. With good lines of 60 and 40 bytes and a torn third,
    // valid_bytes stays at 100.
    pos = end + 1;
    j.valid_bytes = pos;
  }
  // Catches a journal whose creation was cut short among its O lines; to the caller it is the same
  // as no journal.
  if (!header_seen || j.header.initial_sizes.size() != outputs_expected) return std::nullopt;
  return j;
}

JournalWriter JournalWriter::create(const std::string& path, const JournalHeader& h) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0666);
  if (fd < 0) fail("cannot create", path);
  JournalWriter w(fd, path);
  char digest[24];
  std::snprintf(digest, sizeof digest, "%016" PRIx64, h.manifest_digest);
  std::ostringstream head;
  head << "tonguescan-journal 1 " << h.sense << ' ' << h.shard << ' ' << h.shards << ' ' << digest << ' ' << h.first
       << ' ' << h.end << ' ' << h.initial_sizes.size();
  // The header states how many O lines follow, which lets the reader notice when some are lacking.
  w.write_line(head.str());
  for (std::size_t k = 0; k < h.initial_sizes.size(); ++k) {
    w.write_line("O " + std::to_string(k) + " " + std::to_string(h.initial_sizes[k]));
  }
  return w;
}

JournalWriter JournalWriter::resume(const std::string& path, std::uint64_t valid_bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
  if (fd < 0) fail("cannot open", path);
  // The cut is synced before any append, so that a new line cannot end up behind the remains of a
  // torn one.
  if (::ftruncate(fd, static_cast<off_t>(valid_bytes)) != 0 || ::fdatasync(fd) != 0) {
    const int err = errno;
    ::close(fd);
    // close may overwrite errno, and fail is to report the error of the cut.
    errno = err;
    fail("cannot cut back", path);
  }
  return JournalWriter(fd, path);
}

JournalWriter::JournalWriter(JournalWriter&& other) noexcept : fd_(other.fd_), path_(std::move(other.path_)) {
  // Leaves the source without a descriptor, so its destructor does not close the one now owned
  // here.
  other.fd_ = -1;
}

JournalWriter::~JournalWriter() {
  if (fd_ >= 0) ::close(fd_);
}

void JournalWriter::write_line(const std::string& payload) {
  const std::string line = payload + " " + checksum(payload) + "\n";
  std::size_t done = 0;
  while (done < line.size()) {
    // write may take only part of the line, so the loop goes on from `done`; a call interrupted by
    // a signal is simply repeated.
    const ssize_t k = ::write(fd_, line.data() + done, line.size() - done);
    if (k < 0 && errno == EINTR) continue;
    if (k <= 0) fail("cannot write", path_);
    done += static_cast<std::size_t>(k);
  }
  // Synced after each line, so a record is on disk by the time append returns.
  if (::fdatasync(fd_) != 0) fail("cannot sync", path_);
}

void JournalWriter::append(const JournalRecord& r) {
  std::ostringstream line;
  // The order of the fields has to match the one in which read_journal extracts them.
  line << "R " << r.index << ' ' << r.status << ' ' << r.streamers << ' ' << r.cells_marked << ' ' << r.output << ' '
       << r.size;
  write_line(line.str());
}

}  // namespace tonguescan::batch
