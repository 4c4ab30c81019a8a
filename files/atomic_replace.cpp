/*
 * Writes a file under a temporary name, syncs it, renames it over the target and then syncs the
 * directory. The order matters: a rename ahead of the data sync could leave the final name on
 * incomplete bytes after a crash. PendingFile runs these steps for text it writes itself, while
 * rename_into_place runs them for a temporary file that already exists.
 */
#include "files/atomic_replace.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace tonguescan::files {
namespace {

std::string directory_of(const std::string& path) {
  // "a.txt" gives ".", "/a.txt" gives "/" and "/d/a.txt" gives "/d".
  const auto slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

[[noreturn]] void cannot_write(const std::string& path, int err) {
  throw std::runtime_error(path + ": cannot be written (" + std::strerror(err) + ")");
}

}  // namespace

std::string part_name(const std::string& path) { return path + ".part"; }

void sync_file(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) return;
    throw std::runtime_error("cannot sync \"" + path + "\": " + std::strerror(errno));
  }
  const int rc = ::fdatasync(fd);
  // Saved now, because close may change errno before the message is built.
  const int err = errno;
  ::close(fd);
  if (rc != 0) throw std::runtime_error("cannot sync \"" + path + "\": " + std::strerror(err));
}

void sync_directory_of(const std::string& path) {
  const int fd = ::open(directory_of(path).c_str(), O_DIRECTORY | O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  // Some file systems cannot sync a directory; its entries are then as
  // durable as that file system makes them.
  (void)::fsync(fd);
  ::close(fd);
}

void rename_into_place(const std::string& temp, const std::string& path, bool synced) {
  try {
    if (!synced) sync_file(temp);
  } catch (const std::exception& e) {
    throw std::runtime_error(path + ": cannot be renamed into place (" + e.what() + ")");
  }
  if (std::rename(temp.c_str(), path.c_str()) != 0)
    throw std::runtime_error(path + ": cannot be renamed into place (" + std::strerror(errno) + ")");
  sync_directory_of(path);
}

void replace_file(const std::string& path, const std::string& text) {
  // If write or commit throws, the destructor of out removes the temporary file.
  PendingFile out(path);
  out.write(text);
  out.commit();
}

PendingFile::PendingFile(std::string path) : path_(std::move(path)), temp_(part_name(path_)) {
  file_ = std::fopen(temp_.c_str(), "wb");
  if (file_ == nullptr) cannot_write(path_, errno);
}

PendingFile::~PendingFile() {
  if (file_ != nullptr) std::fclose(file_);
  if (!committed_) std::remove(temp_.c_str());
}

void PendingFile::write(const std::string& text) {
  if (!text.empty() && std::fwrite(text.data(), 1, text.size(), file_) != text.size()) cannot_write(path_, errno);
}

void PendingFile::commit() {
  // fdatasync covers only what the kernel holds, so the stdio buffer is flushed first.
  bool bad = std::fflush(file_) != 0 || std::ferror(file_) != 0;
  int err = errno;
  if (!bad && ::fdatasync(::fileno(file_)) != 0) {
    bad = true;
    err = errno;
  }
  // Closed even after an error; the first error is the one reported.
  if (std::fclose(file_) != 0 && !bad) {
    bad = true;
    err = errno;
  }
  // Cleared before any throw, since fclose ends the stream even when it fails and the destructor
  // must not close it again.
  file_ = nullptr;
  if (bad) cannot_write(path_, err);
  if (std::rename(temp_.c_str(), path_.c_str()) != 0) cannot_write(path_, errno);
  committed_ = true;
  sync_directory_of(path_);
}

}  // namespace tonguescan::files
