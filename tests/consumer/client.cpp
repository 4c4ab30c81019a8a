// Writes a small data file with the C++ interface, reads it back and prints
// what it read; also calls the detection library.
#include <array>
#include <cstdio>

#include "datafile/datafile.hpp"
#include "datafile/options.hpp"
#include "geometry/geometry.hpp"

// Carries one id through create, define, write and close, then reopens the file to read into a
// separate array, and ends with a distance that needs no file.
int main() {
  using namespace tonguescan;
  // The fatal bit is left out, so a failing call returns through ierr instead of ending the
  // process.
  nc::set_options(nc::verbose);
  int id = 0, ierr = 0;
  const std::array<float, 2> lo{0.0f, 0.0f}, hi{2.0f, 1.0f};
  crecdf("client.nc", id, lo, hi, 2, "0", ierr);
  if (ierr != 0) return 1;
  const std::array<int, 4> sizes{3, 2, 1, 1};
  const std::array<float, 4> vmin{0.0f, 0.0f, 0.0f, 0.0f}, vmax{2.0f, 1.0f, 0.0f, 0.0f}, stag{};
  putdef(id, "T", 4, -999.0f, sizes, vmin, vmax, stag, ierr);
  if (ierr != 0) return 1;
  const std::array<float, 6> values{1, 2, 3, 4, 5, 6};
  putdat(id, "T", 0.0f, 0, values, ierr);
  if (ierr != 0) return 1;
  clscdf(id, ierr);
  cdfopn("client.nc", id, ierr);
  if (ierr != 0) return 1;
  std::array<float, 6> back{};
  getdat(id, "T", 0.0f, 0, back, ierr);
  if (ierr != 0) return 1;
  clscdf(id, ierr);
  std::printf("T:");
  for (float v : back) std::printf(" %g", static_cast<double>(v));
  // From the equator to the pole along longitude 0, hence a quarter of a meridian.
  std::printf("\nquarter meridian km: %.0f\n", static_cast<double>(sdis(0.0f, 0.0f, 0.0f, 90.0f)));
  return ierr;
}
