/* Writes a small data file through the C entry points, reads it back and
 * prints what it read. */
#include <stdio.h>

#include "datafile/datafile.h"

/* Passes every scalar by address and each text with its length as the following argument, while
   one id serves first the created file and then the reopened one. */
int main(void) {
  const int verbose = TONGUESCAN_NC_VERBOSE;
  cpp_set_options(&verbose);
  const char* name = "client.nc";
  /* Characters in "client.nc", without the terminating null; likewise one is the length of both
     "0" and "T". */
  const int name_length = 9;
  int id = 0, ierr = 0;
  const float lo[2] = {0.0f, 0.0f}, hi[2] = {2.0f, 1.0f};
  const int ndim = 2, one = 1;
  cpp_crecdf(name, &name_length, &id, lo, hi, &ndim, "0", &one, &ierr);
  if (ierr != 0) return 1;
  /* 3 x 2 x 1 x 1 points make the 6 values written and read back. */
  const int axes = 4, sizes[4] = {3, 2, 1, 1};
  const float missing = -999.0f, vmin[4] = {0, 0, 0, 0}, vmax[4] = {2, 1, 0, 0}, stag[4] = {0, 0, 0, 0};
  cpp_putdef(&id, "T", &one, &axes, &missing, sizes, vmin, vmax, stag, &ierr);
  if (ierr != 0) return 1;
  const float values[6] = {1, 2, 3, 4, 5, 6}, time = 0.0f;
  const int all_levels = 0;
  cpp_putdat(&id, "T", &one, &time, &all_levels, values, &ierr);
  if (ierr != 0) return 1;
  cpp_clscdf(&id, &ierr);
  cpp_cdfopn(name, &name_length, &id, &ierr);
  if (ierr != 0) return 1;
  float back[6] = {0};
  cpp_getdat(&id, "T", &one, &time, &all_levels, back, &ierr);
  if (ierr != 0) return 1;
  cpp_clscdf(&id, &ierr);
  printf("T:");
  for (int i = 0; i < 6; ++i) printf(" %g", (double)back[i]);
  printf("\n");
  return ierr;
}
