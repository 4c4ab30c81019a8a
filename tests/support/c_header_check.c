/* The C header of the data-file library is C99, on its own and twice. */
#include "datafile/datafile.h"

int tonguescan_c_header_check(void) { return TONGUESCAN_CALLER_ARRAY_TOO_SMALL; }
