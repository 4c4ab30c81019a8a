#pragma once
// What the fuzz targets share: the readers under test read files, so each
// input is written to a file in a private directory first.

#include <cstddef>
#include <cstdint>
#include <string>

namespace tonguescan::fuzz {

// A directory of this process, made once and kept for the whole fuzzing
// run (inputs are rewritten in place, so it never grows), removed when the
// process exits.
const std::string& work_dir();

// Writes the bytes to work_dir()/name and returns the file's path.
std::string write_input(const std::string& name, const std::uint8_t* data, std::size_t size);

}  // namespace tonguescan::fuzz
