// Entry points of the constants files and of the constants readers.
#include <array>
#include <span>

#include "datafile/cpp_entry_points.hpp"
#include "datafile/detail/entry_arguments.hpp"
#include "datafile/wricst.hpp"
#include "datafile/writelmcst.hpp"
#include "datafile_extra/getcfn.hpp"
#include "datafile_extra/getdattyp.hpp"
#include "datafile_extra/getgrid.hpp"
#include "datafile_extra/getmc2grid.hpp"
#include "datafile_extra/getpole.hpp"
#include "datafile_extra/globcst.hpp"

using tonguescan::detail::given;
using tonguescan::detail::out;
using tonguescan::detail::refuse_call;
using tonguescan::detail::text_in;
using tonguescan::detail::text_out;

namespace {

// Entry 9 of the grid record (nz) is the length of each coefficient array.
constexpr std::size_t nz_entry = 8;

// Gives the array the length stated in the record: with nz 20 the span covers 20 floats. A null
// array or an nz of 0 or less gives an empty span, since a negative number cast to size_t would
// become a huge length. grid_record itself must not be null.
std::span<const float> levels(const float* p, const int* grid_record) {
  const int nz = grid_record[nz_entry];
  if (p == nullptr || nz <= 0) return {};
  return {p, static_cast<std::size_t>(nz)};
}

using ConstantsWriter = void (*)(std::string_view, std::span<const int, 14>, std::span<const float>,
                                 std::span<const float>, std::span<const float>, std::span<const float>,
                                 std::span<const int, 5>);

// These writers return no status: a missing input leaves nothing to report.
void write_constants(ConstantsWriter writer, const char* filename, const int* filename_length, const int* grid_record,
                     const float* aklev, const float* bklev, const float* aklay, const float* bklay,
                     const int* start_date) {
  // This must stay ahead of the call below, because levels reads nz from the record while the
  // arguments are being built.
  if (!given(grid_record, start_date)) return;
  // Each coefficient array is wrapped separately, so a null one arrives empty while the other
  // three keep their nz values.
  writer(text_in(filename, filename_length), std::span<const int, 14>(grid_record, 14), levels(aklev, grid_record),
         levels(bklev, grid_record), levels(aklay, grid_record), levels(bklay, grid_record),
         std::span<const int, 5>(start_date, 5));
}

}  // namespace

extern "C" {

// Shares its checks and wrapping with cpp_globcst; the routine's address is the only difference.
// Both routines must therefore keep the signature of ConstantsWriter.
void cpp_wricst(const char* filename, const int* filename_length, const int* grid_record, const float* aklev,
                const float* bklev, const float* aklay, const float* bklay, const int* start_date) {
  write_constants(&tonguescan::wricst, filename, filename_length, grid_record, aklev, bklev, aklay, bklay, start_date);
}

// As there is no ierr, a null grid_record or start_date ends the call silently, with globcst never
// reached.
void cpp_globcst(const char* filename, const int* filename_length, const int* grid_record, const float* aklev,
                 const float* bklev, const float* aklay, const float* bklay, const int* start_date) {
  write_constants(&tonguescan::globcst, filename, filename_length, grid_record, aklev, bklev, aklay, bklay, start_date);
}

// Writes into a file that is already open, so it takes an id and separate values where cpp_wricst
// takes a filename and a packed record. The floats are passed on as they are, not as thousandths.
void cpp_writelmcst(const int* file_id, const int* nx, const int* ny, const int* nz, const float* pollon,
                    const float* pollat, const float* lonmin, const float* lonmax, const float* latmin,
                    const float* latmax, const float* dellon, const float* dellat, const int* dattyp, const int* datver,
                    const int* cstver, const float* psref, const float* tstar, const float* tbeta, const float* pintf,
                    const float* p0top, const int* start_date) {
  // All 21 pointers are required. One null among them means that writelmcst is not called, and the
  // caller gets no sign of it.
  if (!given(file_id, nx, ny, nz, pollon, pollat, lonmin, lonmax, latmin, latmax, dellon, dellat, dattyp, datver,
             cstver, psref, tstar, tbeta, pintf, p0top, start_date)) {
    return;
  }
  // The date has four values here, without the fifth that cpp_wricst and cpp_globcst expect, so a
  // four-element array is enough for this call but too short for those.
  tonguescan::writelmcst(*file_id, *nx, *ny, *nz, *pollon, *pollat, *lonmin, *lonmax, *latmin, *latmax, *dellon,
                         *dellat, *dattyp, *datver, *cstver, *psref, *tstar, *tbeta, *pintf, *p0top,
                         std::span<const int>(start_date, 4));
}

// Either spacing may be null if the caller wants only the other one.
void cpp_getgrid(const int* file_id, float* dellon, float* dellat, int* ierr) {
  int scratch_err = 0;
  float scratch_lon = 0.0f, scratch_lat = 0.0f;
  if (!given(file_id)) return refuse_call(ierr);
  tonguescan::getgrid(*file_id, out(dellon, scratch_lon), out(dellat, scratch_lat), out(ierr, scratch_err));
}

// The type goes to a local when dattyp is null, so the call can still serve to obtain ierr.
void cpp_getdattyp(const int* file_id, int* dattyp, int* ierr) {
  int scratch_err = 0, scratch_type = 0;
  if (!given(file_id)) return refuse_call(ierr);
  tonguescan::getdattyp(*file_id, out(dattyp, scratch_type), out(ierr, scratch_err));
}

// Each coordinate has its own local, so discarding one cannot disturb the other.
void cpp_getpole(const int* file_id, float* pollon, float* pollat, int* ierr) {
  int scratch_err = 0;
  float scratch_lon = 0.0f, scratch_lat = 0.0f;
  if (!given(file_id)) return refuse_call(ierr);
  tonguescan::getpole(*file_id, out(pollon, scratch_lon), out(pollat, scratch_lat), out(ierr, scratch_err));
}

void cpp_getmc2grid(const int* file_id, float* polx, float* poly, float* delx, float* shem, float* phi0, float* lam0,
                    int* ierr) {
  int scratch_err = 0;
  // One slot for each of the six outputs. With a shared slot, several null arguments would make
  // the routine's output references name the same float.
  std::array<float, 6> scratch{};
  if (!given(file_id)) return refuse_call(ierr);
  tonguescan::getmc2grid(*file_id, out(polx, scratch[0]), out(poly, scratch[1]), out(delx, scratch[2]),
                         out(shem, scratch[3]), out(phi0, scratch[4]), out(lam0, scratch[5]), out(ierr, scratch_err));
}

// The name's length is an input although the name is an output: it sets how many characters may be
// written, and a null length leaves room for none.
void cpp_getcfn(const int* file_id, char* constants_name, const int* constants_name_length, int* ierr) {
  int scratch_err = 0;
  if (!given(file_id)) return refuse_call(ierr);
  tonguescan::getcfn(*file_id, text_out(constants_name, constants_name_length), out(ierr, scratch_err));
}

}  // extern "C"
