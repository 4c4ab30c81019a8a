// The batch manifest reader on arbitrary bytes, for both senses, from memory
// and from a file. Every malformed line must become an entry with its error
// (a short, printable one), never a crash or an entry with invalid fields.
#include <cstdlib>
#include <string_view>

#include "batch/manifest.hpp"
#include "fuzz/fuzz_support.hpp"

using namespace tonguescan;

namespace {

void check(const batch::Manifest& m) {
  for (const batch::ManifestEntry& e : m.entries) {
    if (e.line < 1) std::abort();
    if (!e.error.empty()) {
      // Echoed fields are cut and escaped: an error line stays short and
      // printable whatever the manifest holds.
      if (e.error.size() > 400) std::abort();
      for (char c : e.error) {
        if (static_cast<unsigned char>(c) < 32) std::abort();
      }
      continue;
    }
    const RunRequest& r = e.request;
    if (r.contour_file.empty() || r.output_file.empty() || r.hem_code.empty() || r.hem_code.size() > 2) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const batch::Manifest in = batch::parse_manifest(text, Sense::in);
  check(in);
  const batch::Manifest out = batch::parse_manifest(text, Sense::out);
  check(out);
  if (in.entries.size() != out.entries.size() || in.digest != out.digest) std::abort();
  const batch::Manifest from_file = batch::read_manifest(fuzz::write_input("manifest.tsv", data, size), Sense::in);
  if (from_file.digest != in.digest || from_file.entries.size() != in.entries.size()) std::abort();
  return 0;
}
