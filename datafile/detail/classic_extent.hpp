#pragma once
// Whether a data file of the classic formats holds the bytes its header
// claims. The dependency opens a file cut short (or one whose record count
// was raised) without complaint and reads the missing part as zeros, so the
// library checks the header's claims against the file's length itself.
// Internal to the library.

#include <string>

namespace tonguescan::detail {

// For a file of a classic format: NC_ETRUNC when its header claims more
// bytes than the file holds (the header itself or the data it places),
// NC_ENOTNC when the header cannot be followed to its end (the dependency
// would size allocations from the counts met on the way). NC_NOERR when the
// claims fit, and for any other file: one that is no classic file is its
// own library's to judge, one that cannot be opened the open's to report.
int classic_header_status(const std::string& path);

}  // namespace tonguescan::detail
