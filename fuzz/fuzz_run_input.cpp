// The start of a run on arbitrary files: fort.10 and the contour file it
// names, read by both programs up to the checked, normalised records (the
// contour built from them is the geometry's, fuzzed by its own tests). The input is split
// at the first "\n--\n": before it fort.10, after it the contour file
// "contours.txt". Bad input must end in a RunStop, nothing else.
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>

#include <memory>
#include <string_view>

#include "driver/contour_input.hpp"
#include "driver/errors.hpp"
#include "driver/run.hpp"
#include "fuzz/fuzz_support.hpp"

using namespace tonguescan;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The programs read fort.10 from the working directory; the fuzzer reads
  // its corpus by relative paths between inputs, so the directory changes
  // only for the length of one input.
  static const int home = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (home < 0 || chdir(fuzz::work_dir().c_str()) != 0) std::abort();
  struct BackHome {
    ~BackHome() {
      if (fchdir(home) != 0) std::abort();
    }
  } back_home;
  static auto run = std::make_unique<Run>();
  const std::string_view all(reinterpret_cast<const char*>(data), size);
  const std::size_t cut = all.find("\n--\n");
  const std::string_view fort10 = all.substr(0, cut);
  const std::string_view contours = cut == std::string_view::npos ? std::string_view() : all.substr(cut + 4);
  fuzz::write_input("fort.10", reinterpret_cast<const std::uint8_t*>(fort10.data()), fort10.size());
  fuzz::write_input("contours.txt", reinterpret_cast<const std::uint8_t*>(contours.data()), contours.size());
  for (const Variant* v : {&inside_variant, &outside_variant}) {
    try {
      read_run_parameters(*v, *run);
      (void)echo_line(*v, *run);
      // Any other name could be a device that blocks (/dev/stdin) or a
      // file outside the fuzzer's directory.
      if (std::string_view(run->params.input_name.significant()) != "contours.txt") continue;
      read_contour_records(*v, *run);
      check_and_normalise(*run);
    } catch (const RunStop&) {
    }
  }
  return 0;
}
