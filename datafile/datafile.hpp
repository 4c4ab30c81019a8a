#pragma once
// The data-file library in one include. Each header below can also be
// included on its own.

// Text fields and lists of them.
#include "datafile/text_field.hpp"
#include "datafile/text_field_array.hpp"

// Files, definitions and time-slice writes.
#include "datafile/cpp_entry_points.hpp"
#include "datafile/getdef.hpp"
#include "datafile/lifecycle.hpp"
#include "datafile/putdat.hpp"
#include "datafile/putdef.hpp"

// Constants files and constants stored in a data file.
#include "datafile/wricst.hpp"
#include "datafile/writelmcst.hpp"
#include "datafile_extra/getdattyp.hpp"
#include "datafile_extra/getgrid.hpp"
#include "datafile_extra/getlevs.hpp"
#include "datafile_extra/getmc2grid.hpp"
#include "datafile_extra/getpole.hpp"
#include "datafile_extra/globcst.hpp"

// Time-slice and box reads, the time axis and the start date.
#include "datafile/getdat.hpp"
#include "datafile/gettimes.hpp"
#include "datafile/puttimes.hpp"
#include "datafile_extra/getntim.hpp"
#include "datafile_extra/getsdat.hpp"
#include "datafile_extra/getstart.hpp"
#include "datafile_extra/putstart.hpp"

// Whole-file and whole-variable access, and the file inventory.
#include "datafile/getcdf.hpp"
#include "datafile/opncdf.hpp"
#include "datafile/putcdf.hpp"
#include "datafile/readcdf.hpp"
#include "datafile_extra/getcfn.hpp"
#include "datafile_extra/getdim.hpp"
#include "datafile_extra/getvars.hpp"
#include "datafile_extra/new_gettra.hpp"
