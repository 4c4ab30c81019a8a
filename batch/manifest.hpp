#pragma once
// The batch manifest: one run per line, four fields separated by tabs
// (contour file, output file, hemisphere code, level). Empty lines and lines
// starting with '#' are skipped. Paths are taken as written.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "driver/detection.hpp"

namespace tonguescan::batch {

struct ManifestEntry {
  int line = 0;          // counted from 1
  RunRequest request{};  // valid when error is empty
  std::string error;     // why the line is malformed (a failed run, status 1)
};

struct Manifest {
  std::vector<ManifestEntry> entries;  // the runs, in file order
  std::uint64_t digest = 0;            // of the file's bytes, to recognise it again
};

// Parses manifest text; every line that is neither empty nor a comment
// becomes an entry, malformed ones with their error.
Manifest parse_manifest(std::string_view text, Sense sense);

// Longest manifest line taken: far beyond any two paths, a code and a
// level, and a bound on what one malformed line can make a batch hold.
inline constexpr std::size_t longest_manifest_line = 65536;

// The manifest file a batch runs on, with which its journal and lock go:
// the file a symbolic link names, so that two batches started through
// different names lock one journal. Throws std::runtime_error when the name
// is no regular file (a directory, a pipe such as /dev/stdin: a journal
// beside it would land outside the batch's directory, or nowhere).
std::string manifest_file(const std::string& path);

// Reads and parses a file; throws std::runtime_error when it cannot be read.
Manifest read_manifest(const std::string& path, Sense sense);

// 64-bit FNV-1a, enough to tell one manifest from another.
std::uint64_t digest_of(std::string_view bytes, std::uint64_t seed = 14695981039346656037ull);

}  // namespace tonguescan::batch
