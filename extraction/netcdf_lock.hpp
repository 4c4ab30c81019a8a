#pragma once
// netCDF-C keeps global state and is not thread-safe: every netCDF call of
// the extraction (reading fields, writing climatology files) is made while
// holding this one lock.

#include <mutex>

namespace tonguescan::extraction {

std::mutex& netcdf_mutex();

// A netCDF-4 file whose nc_close failed (a full disk) stays half open in
// the HDF5 library beneath, which frees it a second time, and crashes, in
// its exit handler. A process that saw such a close notes it here and ends
// without running the exit handlers (std::_Exit after flushing its streams).
void note_failed_close();
bool a_close_failed();

}  // namespace tonguescan::extraction
