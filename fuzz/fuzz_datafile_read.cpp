// The data-file readers on arbitrary bytes: the bytes are written to a file,
// opened with each open routine, and every reader runs on every variable
// the file declares. Sizes come from the file's own header, so a lie there
// must end in an error, never in a large allocation or a long loop.
#include <sys/stat.h>

#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include "datafile/getcdf.hpp"
#include "datafile/getdat.hpp"
#include "datafile/getdef.hpp"
#include "datafile/gettimes.hpp"
#include "datafile/lifecycle.hpp"
#include "datafile/opncdf.hpp"
#include "datafile/options.hpp"
#include "datafile/readcdf.hpp"
#include "datafile/text_field.hpp"
#include "datafile/text_field_array.hpp"
#include "datafile_extra/getcfn.hpp"
#include "datafile_extra/getdim.hpp"
#include "datafile_extra/getgrid.hpp"
#include "datafile_extra/getlevs.hpp"
#include "datafile_extra/getntim.hpp"
#include "datafile_extra/getsdat.hpp"
#include "datafile_extra/getstart.hpp"
#include "datafile_extra/getvars.hpp"
#include "fuzz/fuzz_support.hpp"

using namespace tonguescan;

namespace {

// Reads what the file holds, sized by what the file is: a caller sizes its
// arrays from a header only up to the file's length.
void read_everything(int id, std::size_t file_bytes) {
  int ierr = 0;
  int var_count = 0;
  TextFieldList names(16, 80);
  getvars(id, var_count, names, ierr);
  int time_count = 0;
  getntim(id, time_count, ierr);
  std::vector<float> times(64);
  gettimes(id, times, time_count, ierr);
  std::vector<float> ak(64), bk(64), akl(64), bkl(64);
  int levels = 0;
  getlevs(id, levels, ak, bk, akl, bkl, ierr);
  float dellon = 0, dellat = 0;
  getgrid(id, dellon, dellat, ierr);
  std::array<int, 5> start{};
  getstart(id, start, ierr);
  PaddedText<80> cfn;
  getcfn(id, cfn.field(), ierr);
  const int shown = var_count < 0 ? 0 : (var_count > 16 ? 16 : var_count);
  for (int v = 0; v < shown; ++v) {
    const std::string name(names.trimmed(static_cast<std::size_t>(v)));
    int ndim = 0;
    float missing = 0;
    std::array<int, 4> dims{};
    std::array<float, 4> vmin{}, vmax{}, stag{};
    getdef(id, name, ndim, missing, dims, vmin, vmax, stag, ierr);
    int nx = 0, ny = 0, nz = 0;
    getdim(id, name, nx, ny, nz, ierr);
    if (ierr != 0 || nx <= 0 || ny <= 0 || nz <= 0) continue;
    const std::size_t cells =
        static_cast<std::size_t>(nx) * static_cast<std::size_t>(ny) * static_cast<std::size_t>(nz);
    if (cells > file_bytes / 4 + 16) continue;
    std::vector<float> field(cells);
    const float t = time_count > 0 ? times[0] : 0.0f;
    getdat(id, name, t, 0, field, ierr);
    getdat(id, name, t, 1, field, ierr);
    getsdat(id, name, t, 1, 1, 1, nx, ny, nz, field, ierr);
    getsdat(id, name, t, nx, ny, nz, 2, 2, 2, field, ierr);
    PaddedText<80> field_name;
    field_name.field().assign(name);
    std::array<float, 3> gmin{}, gmax{}, gstag{};
    getcdf(id, field_name.field(), ndim, missing, dims, gmin, gmax, gstag, field, ierr);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The library's messages and the dependency's diagnostics go to standard
  // output; the fuzzer's own report goes to standard error.
  static const bool quiet = [] {
    nc::set_options(0);
    return std::freopen("/dev/null", "w", stdout) != nullptr;
  }();
  (void)quiet;
  const std::string path = fuzz::write_input("data.nc", data, size);
  int id = -1, ierr = 0;
  std::array<float, 4> dmin{}, dmax{};
  int ndim = 0, var_count = 0;
  TextFieldList names(16, 80);
  PaddedText<80> cst;
  readcdf(path, id, dmin, dmax, ndim, names, var_count, cst.field(), ierr);
  if (id != -1) {
    read_everything(id, size);
    clscdf(id, ierr);
  }
  std::array<float, 3> omin{}, omax{};
  opncdf(path, id, omin, omax, ndim, names, var_count, cst.field(), ierr);
  if (id != -1) clscdf(id, ierr);
  cdfopn(path, id, ierr);
  if (ierr == 0) {
    read_everything(id, size);
    clscdf(id, ierr);
  }
  return 0;
}
