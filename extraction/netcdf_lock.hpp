#pragma once
// netCDF-C keeps global state and is not thread-safe: every netCDF call of
// the extraction (reading fields, writing climatology files) is made while
// holding this one lock.

#include <mutex>

namespace tonguescan::extraction {

std::mutex& netcdf_mutex();

}  // namespace tonguescan::extraction
