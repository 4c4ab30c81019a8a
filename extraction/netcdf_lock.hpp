#pragma once
// The process-wide netCDF lock and the note of a failed close now live with
// the data-file library (datafile/cf_file.hpp); these names stay for the
// extraction's readers.

#include "datafile/cf_file.hpp"

namespace tonguescan::extraction {

using cf::a_close_failed;
using cf::netcdf_mutex;
using cf::note_failed_close;

}  // namespace tonguescan::extraction
