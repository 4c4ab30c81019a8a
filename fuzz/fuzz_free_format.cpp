// The free-format reader on arbitrary bytes: records of both layouts, whole
// lines and first items, read until the end or the first refused value.
// The reader may refuse anything; it must not crash, read out of bounds or
// hold more than a bounded line.
#include <cstdio>

#include "driver/free_format.hpp"
#include "fuzz/fuzz_support.hpp"

using namespace tonguescan;

namespace {

void read_all(std::FILE* f, int mode) {
  FreeFormatReader reader(f, "fuzz");
  FixedText<25> file;
  FixedText<4> year;
  FixedText<2> month, day, hour, hem;
  int level = 0;
  float thresh = 0, lon = 0, lat = 0;
  const FreeField six[] = {FreeField::of("source name", file), FreeField::of("hemisphere", hem),
                           FreeField::of("level", level),      FreeField::of("threshold", thresh),
                           FreeField::of("longitude", lon),    FreeField::of("latitude", lat)};
  const FreeField nine[] = {
      FreeField::of("year", year),        FreeField::of("month", month),    FreeField::of("day", day),
      FreeField::of("hour", hour),        FreeField::of("hemisphere", hem), FreeField::of("level", level),
      FreeField::of("threshold", thresh), FreeField::of("longitude", lon),  FreeField::of("latitude", lat)};
  try {
    for (int k = 0; k < 100000; ++k) {
      bool more = true;
      switch ((mode + k) % 4) {
        case 0: more = reader.read_record(six); break;
        case 1: more = reader.read_record(nine); break;
        case 2: more = reader.read_line().has_value(); break;
        default: more = reader.first_item_of_line().kind != FreeFormatReader::Item::Kind::end_of_file; break;
      }
      if (!more) break;
      (void)printable(file.view());
    }
  } catch (const InputError& e) {
    (void)printable(e.what());
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  // The first byte picks how the reads interleave; the rest is the file.
  std::FILE* f = fmemopen(const_cast<std::uint8_t*>(data + 1), size - 1 == 0 ? 1 : size - 1, "r");
  if (f == nullptr) return 0;
  if (size == 1) {
    std::fclose(f);
    return 0;
  }
  read_all(f, data[0] % 4);
  std::fclose(f);
  // The number readers on the same bytes as one token.
  const std::string_view token(reinterpret_cast<const char*>(data), size);
  (void)parse_integer(token);
  (void)parse_real(token);
  return 0;
}
