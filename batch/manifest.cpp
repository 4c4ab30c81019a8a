/*
 * Turns manifest text into a list of runs and a digest of its bytes. read_manifest loads the file
 * in binary and hands the text to parse_manifest, which hashes it, cuts it into lines and gives
 * the usable ones to parse_line. A malformed line does not throw: it becomes an entry with its
 * error set, so the lines after it are still parsed. Exceptions are kept for the file itself, in
 * read_manifest and in manifest_file, which settles the path to use.
 */
#include "batch/manifest.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "driver/errors.hpp"
#include "driver/free_format.hpp"

namespace tonguescan::batch {

namespace {

// Keeps an echoed field to one short, printable line.
std::string shown(std::string_view field) {
  // The limit counts input bytes, not output: 60 control bytes come out as 240 characters, four
  // for each, before the dots.
  constexpr std::size_t longest = 60;
  std::string out;
  for (char c : field.substr(0, longest)) {
    // Plain char may be signed: without the cast, UTF-8 bytes from 0x80 up would be negative and
    // pass for control characters.
    const auto u = static_cast<unsigned char>(c);
    if (u < 32 || u == 127) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02x", u);
      out += buf;
    } else {
      out += c;
    }
  }
  if (field.size() > longest) out += "...";
  return out;
}

// Returns the message for the entry's error, or an empty string when the name can be used.
std::string check_name(std::string_view name, const char* what) {
  if (name.empty()) return std::string(what) + " is empty";
  for (char c : name) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 32 || u == 127) return std::string(what) + " \"" + shown(name) + "\" holds a control character";
  }
  return {};
}

ManifestEntry parse_line(std::string_view line, int number, Sense sense) {
  ManifestEntry e;
  e.line = number;
  std::vector<std::string_view> fields;
  std::size_t start = 0;
  // Empty fields are kept, so n tabs give n + 1 fields: "a<tab>b<tab><tab>5" has four, and is then
  // refused for its empty hemisphere code, not for its field count.
  for (;;) {
    const std::size_t tab = line.find('\t', start);
    fields.push_back(line.substr(start, tab == std::string_view::npos ? std::string_view::npos : tab - start));
    if (tab == std::string_view::npos) break;
    start = tab + 1;
  }
  if (fields.size() != 4) {
    e.error = "expected 4 fields separated by tabs (contour file, output file, hemisphere code, level), found " +
              std::to_string(fields.size());
    return e;
  }
  if (std::string err = check_name(fields[0], "contour file name"); !err.empty()) {
    e.error = err;
    return e;
  }
  if (std::string err = check_name(fields[1], "output file name"); !err.empty()) {
    e.error = err;
    return e;
  }
  if (fields[2].empty() || fields[2].size() > 2) {
    e.error = "hemisphere code \"" + shown(fields[2]) + "\" must have 1 or 2 characters";
    return e;
  }
  const auto level = parse_integer(fields[3]);
  if (!level) {
    e.error = "level \"" + shown(fields[3]) + "\" is not an integer";
    return e;
  }
  e.request = RunRequest{sense, std::string(fields[0]), std::string(fields[1]), std::string(fields[2]), *level};
  return e;
}

}  // namespace

// Passing an earlier digest as the seed continues it: the result equals that of both byte strings
// joined. The multiplication wraps modulo 2^64.
std::uint64_t digest_of(std::string_view bytes, std::uint64_t seed) {
  std::uint64_t h = seed;
  for (char c : bytes) {
    h ^= static_cast<unsigned char>(c);
    h *= 1099511628211ull;
  }
  return h;
}

Manifest parse_manifest(std::string_view text, Sense sense) {
  Manifest m;
  // Taken over the raw text, so a changed comment or line ending also gives another digest.
  m.digest = digest_of(text);
  int number = 0;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(pos, end - pos);
    // Steps over the newline. Without a final one, pos ends at size + 1 and the loop stops; with
    // one, it ends at size, so no empty last line is counted.
    pos = end + 1;
    ++number;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty() || line.front() == '#') continue;
    if (line.size() > longest_manifest_line) {
      ManifestEntry e;
      e.line = number;
      e.error = "line of " + std::to_string(line.size()) + " bytes, longer than the " +
                std::to_string(longest_manifest_line) + " a manifest line may have";
      m.entries.push_back(std::move(e));
      continue;
    }
    m.entries.push_back(parse_line(line, number, sense));
  }
  return m;
}

std::string manifest_file(const std::string& path) {
  // stat follows links: a link to a regular file passes and a dangling one throws here. is_symlink
  // below looks at the name itself.
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0)
    throw BadInputError("cannot open manifest \"" + path + "\": " + std::strerror(errno));
  if (!S_ISREG(st.st_mode))
    throw BadInputError("manifest \"" + path + "\" is not a regular file (a directory, a pipe or a device)");
  std::error_code ec;
  if (!std::filesystem::is_symlink(path, ec)) return path;
  const std::filesystem::path target = std::filesystem::canonical(path, ec);
  if (ec) throw BadInputError("cannot resolve manifest \"" + path + "\": " + ec.message());
  return target.string();
}

Manifest read_manifest(const std::string& path, Sense sense) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw BadInputError("cannot open manifest \"" + path + "\": " + std::strerror(errno));
  std::ostringstream text;
  text << in.rdbuf();
  if (in.bad()) throw BadInputError("cannot read manifest \"" + path + "\"");
  return parse_manifest(text.str(), sense);
}

}  // namespace tonguescan::batch
