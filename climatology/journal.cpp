/*
 * Keeps the append-only record that lets an interrupted climatology continue. A journal is either
 * created with a fresh header or resumed, which checks the header, finds the last complete entry
 * and cuts off what follows it. Either way the object owns the descriptor, and each later entry
 * goes through write_all, which returns only after fsync.
 */
#include "climatology/journal.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace tonguescan::climatology {
namespace {

// The line feed is part of the compared prefix, so digest 12 does not match a journal of digest
// 123.
std::string header_line(std::uint64_t digest) {
  return "tonguescan climatology journal " + std::to_string(digest) + "\n";
}

void write_all(int fd, const std::string& text, const std::string& path) {
  std::size_t done = 0;
  while (done < text.size()) {
    ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    // A return of 0 counts as failure too, or the loop could spin without progress.
    if (n <= 0) throw std::runtime_error(path + ": cannot be written (" + std::strerror(errno) + ")");
    done += static_cast<std::size_t>(n);
  }
  if (::fsync(fd) != 0) throw std::runtime_error(path + ": cannot be written (" + std::strerror(errno) + ")");
}

}  // namespace

std::uint64_t digest_of_text(const std::string& text) {
  std::uint64_t h = 14695981039346656037ull;
  // Unsigned, so bytes above 127 are not sign-extended into the high bits of h.
  for (unsigned char c : text) {
    h ^= c;
    h *= 1099511628211ull;
  }
  return h;
}

Journal Journal::create(const std::string& path, std::uint64_t digest) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) throw std::runtime_error(path + ": cannot be written (" + std::strerror(errno) + ")");
  // The Journal owns fd before the first write, so a throw there still closes it.
  Journal j(path, fd);
  write_all(fd, header_line(digest), path);
  return j;
}

Journal Journal::resume(const std::string& path, std::uint64_t digest) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error(path + ": no journal to resume from (run without --resume)");
  std::stringstream s;
  s << in.rdbuf();
  std::string text = s.str();
  if (text.rfind(header_line(digest), 0) != 0)
    throw std::runtime_error(path + ": journal of another climatology (other input, selection or options)");
  std::optional<JournalEntry> last;
  // keep is the offset just past the last good entry. If "0 120\n1 25" follows the header, keep
  // ends 6 bytes after it and "1 25" is dropped.
  std::size_t pos = header_line(digest).size(), keep = pos;
  while (true) {
    std::size_t end = text.find('\n', pos);
    if (end == std::string::npos) break;  // a line cut short: not recorded
    std::istringstream line(text.substr(pos, end - pos));
    JournalEntry e;
    if (!(line >> e.seq)) break;
    for (std::int64_t v; line >> v;) e.sizes.push_back(v);
    last = e;
    pos = keep = end + 1;
  }
  int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
  // Without the cut, a new entry would be glued to the torn tail: "1 25" and "1 250" would read as
  // "1 251 250".
  if (fd < 0 || ::ftruncate(fd, static_cast<off_t>(keep)) != 0 || ::lseek(fd, 0, SEEK_END) < 0) {
    if (fd >= 0) ::close(fd);
    throw std::runtime_error(path + ": cannot be written (" + std::strerror(errno) + ")");
  }
  Journal j(path, fd);
  j.last_ = last;
  return j;
}

Journal::Journal(Journal&& o) noexcept : path_(std::move(o.path_)), fd_(o.fd_), last_(std::move(o.last_)) { o.fd_ = -1; }

Journal::~Journal() {
  if (fd_ >= 0) ::close(fd_);
}

void Journal::record(const JournalEntry& e) {
  std::string line = std::to_string(e.seq);
  for (std::int64_t v : e.sizes) line += " " + std::to_string(v);
  line += "\n";
  write_all(fd_, line, path_);
  // Reached only once the line is on disk; a failed write leaves the previous entry as last.
  last_ = e;
}

void Journal::remove() {
  if (fd_ >= 0) ::close(fd_);
  // Keeps the destructor from closing the descriptor again.
  fd_ = -1;
  ::unlink(path_.c_str());
}

}  // namespace tonguescan::climatology
