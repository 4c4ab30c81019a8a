// The batch journal reader on arbitrary bytes. A journal is only trusted line
// by line through its checksums, which random bytes almost never match: when
// the first byte is odd, the target signs every line of the rest itself, so
// that the fuzzer reaches the parsing of the payloads (a hand-edited or
// foreign journal with valid checksums). A damaged journal must read as
// absent or as its intact prefix, never crash.
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "batch/journal.hpp"
#include "batch/manifest.hpp"
#include "fuzz/fuzz_support.hpp"

using namespace tonguescan;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
  std::string text;
  if ((data[0] & 1) != 0) {
    std::size_t pos = 0;
    while (pos < rest.size()) {
      std::size_t end = rest.find('\n', pos);
      const bool last = end == std::string_view::npos;
      if (last) end = rest.size();
      const std::string payload(rest.substr(pos, end - pos));
      char sum[24];
      std::snprintf(sum, sizeof sum, "%016" PRIx64, batch::digest_of(payload));
      text += payload + " " + sum;
      if (!last) text += '\n';
      pos = end + 1;
    }
  } else {
    text.assign(rest);
  }
  const std::string path =
      fuzz::write_input("journal", reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
  const auto j = batch::read_journal(path);
  if (j && j->valid_bytes > text.size()) std::abort();
  return 0;
}
