#pragma once
// Putting a finished output in place of the old one, for every writer of the
// system: the new bytes go to a temporary file next to the final name, are
// made durable, and are renamed over it, so that a reader (or a run after a
// crash) sees the old file or the new one, never a mix or a torn end.

#include <cstdio>
#include <string>

namespace tonguescan::files {

// The temporary name of `path` while it is written: in the same directory,
// so that the rename stays on one file system.
std::string part_name(const std::string& path);

// Makes the bytes of a file durable (absent: nothing to sync). Throws
// std::runtime_error "cannot sync \"PATH\": WHY".
void sync_file(const std::string& path);

// Makes the entries of the directory of `path` durable, where the file
// system can.
void sync_directory_of(const std::string& path);

// Renames `temp` over `path` and syncs their directory; `temp` is synced
// first unless the caller did (`synced`). Throws std::runtime_error
// "PATH: cannot be renamed into place (WHY)"; `temp` is left for the caller.
void rename_into_place(const std::string& temp, const std::string& path, bool synced = false);

// Replaces `path` whole by `text`. Throws std::runtime_error
// "PATH: cannot be written (WHY)"; the temporary file is removed then and
// `path` is left as it was.
void replace_file(const std::string& path, const std::string& text);

// A text output written piece by piece to part_name(path) and put in place
// by commit(); removed if it is never committed (an error on the way).
class PendingFile {
 public:
  explicit PendingFile(std::string path);
  ~PendingFile();
  PendingFile(const PendingFile&) = delete;
  PendingFile& operator=(const PendingFile&) = delete;

  // Throws std::runtime_error "PATH: cannot be written (WHY)".
  void write(const std::string& text);
  void commit();
  const std::string& path() const { return path_; }

 private:
  std::string path_, temp_;
  std::FILE* file_ = nullptr;
  bool committed_ = false;
};

}  // namespace tonguescan::files
