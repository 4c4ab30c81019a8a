#pragma once
// Whether a data file of the classic formats holds the bytes its header
// claims. The dependency opens a file cut short (or one whose record count
// was raised) without complaint and reads the missing part as zeros, so the
// library checks the header's claims against the file's length itself.
// Internal to the library.

#include <string>

namespace tonguescan::detail {

// False when the header is of a classic format and claims more bytes than
// the file holds. True otherwise: the claims fit, or the file is of another
// format (whose own library checks it), or the header cannot be parsed here
// (the dependency, which opened it, is then the judge).
bool holds_what_header_claims(const std::string& path);

}  // namespace tonguescan::detail
