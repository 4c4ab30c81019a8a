#pragma once
// The dimension table of a data file: names and current lengths of all its
// dimensions, in dimension-number order. Read afresh by each routine that
// needs it; nothing is kept between calls.

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "datafile/detail/nc_ops.hpp"

namespace tonguescan {

struct DimensionEntry {
  std::string name;  // as stored (no padding)
  int length = 0;    // for the unlimited dimension: records written so far
};

// Entry k - 1 describes nc::DimNum{k}. Every dimension of the file is read
// (no cap). One nc::inq, then one nc::inq_dim per dimension; the first failing
// status is returned and the table then holds the entries read before it
// (none when the file itself cannot be inquired).
int read_dimension_table(int file_id, std::vector<DimensionEntry>& table);

// The dimension a new variable axis shares: the first entry whose name
// begins with the first four characters of `candidate` ("dim" + letter) and
// whose length equals `length`; nc::DimNum{0} when there is none.
nc::DimNum find_shared_dimension(const std::vector<DimensionEntry>& table, std::string_view candidate, int length);

// The dimensions of axes 1..axes (letters x, y, z, t; none when axes <= 0)
// of a new variable var_name, of lengths lengths[0..axes-1], appended to
// dims: for each axis the shared dimension of find_shared_dimension (looked
// up in table as read before the call, so dimensions made here are not
// shared within it), or else a new dimension "dim<letter>_<var_name>" (cut
// at 20 characters) of that length. The file must be in define mode. The
// first failing status; the axes after it are not made.
int define_axes(int file_id, const std::vector<DimensionEntry>& table, std::string_view var_name, int axes,
                std::span<const int> lengths, std::vector<nc::DimNum>& dims);

}  // namespace tonguescan
