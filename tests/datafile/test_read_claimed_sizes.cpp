// Files whose header claims more than the file holds: cut short, or with a
// record count raised. The open routines refuse them, so that no reader
// loops over or sizes anything from claims the file cannot back, and
// nothing reads back as zeros with success.
#include <gtest/gtest.h>
#include <netcdf.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <string>

#include "datafile/lifecycle.hpp"
#include "datafile/readcdf.hpp"
#include "datafile/text_field_array.hpp"
#include "read_support.hpp"

namespace tonguescan {
namespace {

using namespace testing;
namespace fs = std::filesystem;

// Two record variables (padded records) and a fixed one after the header.
const char* const two_records_cdl = R"(netcdf f {
dimensions:
  x = 3 ; y = 2 ; time = UNLIMITED ;
variables:
  float time(time) ;
  float T(time, y, x) ;
  float fixed(y, x) ;
data:
  time = 0, 6, 12 ;
  T = 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18 ;
  fixed = 1, 2, 3, 4, 5, 6 ;
})";

// One record variable of 3 bytes a record: records are packed, not padded
// to 4 bytes, so the file is exactly 9 bytes of data long.
const char* const packed_records_cdl = R"(netcdf f {
dimensions:
  x = 3 ; time = UNLIMITED ;
variables:
  byte b(time, x) ;
data:
  b = 1, 2, 3, 4, 5, 6, 7, 8, 9 ;
})";

// No record variable at all.
const char* const fixed_only_cdl = R"(netcdf f {
dimensions:
  x = 5 ;
variables:
  double d(x) ;
data:
  d = 1, 2, 3, 4, 5 ;
})";

// The classic, 64-bit offset and 64-bit data formats.
const char* const kinds[] = {"nc3", "nc6", "nc5"};

fs::path generate(const ScratchDir& dir, const std::string& kind, const char* cdl) {
  const auto cdl_path = dir.write("f.cdl", cdl);
  const auto nc = dir / ("f_" + kind + ".nc");
  std::string out;
  EXPECT_EQ(run_command("ncgen -k " + kind + " -o '" + nc.string() + "' '" + cdl_path.string() + "' 2>&1", &out), 0)
      << out;
  return nc;
}

std::string bytes_of(const fs::path& p) { return read_file(p); }

void write_bytes(const fs::path& p, const std::string& bytes) {
  std::ofstream(p, std::ios::binary | std::ios::trunc) << bytes;
}

int open_status(const fs::path& p) {
  int id = -1, ierr = 0;
  stdout_of([&] { cdfopn(p.string(), id, ierr); });
  if (ierr == 0) {
    int e = 0;
    clscdf(id, e);
  }
  return ierr;
}

class ClaimedSizes : public DataFileTest {};

TEST_F(ClaimedSizes, IntactFilesOpen) {
  for (const char* kind : kinds) {
    for (const char* cdl : {two_records_cdl, packed_records_cdl, fixed_only_cdl}) {
      SCOPED_TRACE(std::string(kind) + "\n" + cdl);
      EXPECT_EQ(open_status(generate(dir_, kind, cdl)), 0);
    }
  }
}

TEST_F(ClaimedSizes, FilesCutShortAreRefused) {
  for (const char* kind : kinds) {
    for (const char* cdl : {two_records_cdl, packed_records_cdl, fixed_only_cdl}) {
      const auto path = generate(dir_, kind, cdl);
      const std::string whole = bytes_of(path);
      // One byte of the last value, half the file, all but the header's first bytes.
      for (const std::size_t cut : {std::size_t{1}, whole.size() / 2, whole.size() - 40}) {
        SCOPED_TRACE(std::string(kind) + " cut " + std::to_string(cut) + "\n" + cdl);
        write_bytes(path, whole.substr(0, whole.size() - cut));
        const int status = open_status(path);
        EXPECT_NE(status, 0) << whole.size();
        if (cut == 1) {
          EXPECT_EQ(status, NC_ETRUNC);
        }
      }
    }
  }
}

// The record count sits right after the magic: 4 bytes, or 8 in the 64-bit
// data format.
void set_record_count(const fs::path& path, const std::string& kind, std::uint64_t count) {
  std::string b = bytes_of(path);
  const int width = kind == "nc5" ? 8 : 4;
  for (int k = 0; k < width; ++k) b[4 + k] = static_cast<char>((count >> (8 * (width - 1 - k))) & 0xFF);
  write_bytes(path, b);
}

TEST_F(ClaimedSizes, RaisedRecordCountIsRefusedAndEveryReaderReportsIt) {
  for (const char* kind : kinds) {
    SCOPED_TRACE(kind);
    const auto path = generate(dir_, kind, two_records_cdl);
    const std::string whole = bytes_of(path);
    for (const std::uint64_t count : {std::uint64_t{4}, std::uint64_t{2147483647}}) {
      write_bytes(path, whole);
      set_record_count(path, kind, count);
      EXPECT_EQ(open_status(path), NC_ETRUNC) << count;
      int id = -1, ierr = 0;
      stdout_of([&] { cdfwopn(path.string(), id, ierr); });
      EXPECT_EQ(ierr, NC_ETRUNC);
      std::array<float, 4> lo{}, hi{};
      int ndim = 0, nvars = 0;
      TextFieldList names(8, 80);
      PaddedText<80> cst;
      ierr = 0;
      const std::string out =
          stdout_of([&] { readcdf(path.string(), id, lo, hi, ndim, names, nvars, cst.field(), ierr); });
      EXPECT_EQ(ierr, NC_ETRUNC);
      EXPECT_EQ(id, -1);
      EXPECT_NE(out.find("ERROR"), std::string::npos) << out;
    }
    // A lower count than the data is no lie: the later records are unused bytes.
    write_bytes(path, whole);
    set_record_count(path, kind, 2);
    EXPECT_EQ(open_status(path), 0);
  }
}

// A header whose counts the dependency would follow into an allocation of
// their size: an empty attribute list under an odd tag (which it lets pass)
// and behind it a variable claiming 1375731712 dimensions, 11 GB of ids in a
// file of a few hundred bytes. Found by the fuzzer.
TEST_F(ClaimedSizes, HeaderCountsBeyondTheFileAreRefusedBeforeTheDependencyAllocates) {
  const auto path = generate(dir_, "nc3", two_records_cdl);
  const std::string whole = bytes_of(path);
  // In the variable list: "time" with 1 dimension (the dimension list holds
  // "time" with length 0 instead), then its attribute list's tag.
  const std::string time_var = std::string("\0\0\0\4time\0\0\0\1", 12);
  const std::size_t at = whole.find(time_var);
  ASSERT_NE(at, std::string::npos);
  const std::size_t att_tag = at + time_var.size() + 4;
  ASSERT_EQ(whole.substr(att_tag, 8), std::string(8, '\0'));
  const std::string t_var = std::string("\0\0\0\1T\0\0\0", 8);
  const std::size_t t_at = whole.find(t_var, att_tag);
  ASSERT_NE(t_at, std::string::npos);
  const std::size_t t_ndims = t_at + t_var.size();
  ASSERT_EQ(whole.substr(t_ndims, 4), std::string("\0\0\0\3", 4));

  std::string odd_tag = whole;
  odd_tag[att_tag + 3] = static_cast<char>(0xBA);
  write_bytes(path, odd_tag);
  EXPECT_EQ(open_status(path), 0) << "an empty list passes whatever its tag";

  std::string huge = odd_tag;
  huge.replace(t_ndims, 4, std::string("\x52\0\0\0", 4));
  write_bytes(path, huge);
  EXPECT_EQ(open_status(path), NC_ETRUNC);

  // A header that cannot be followed (a variable of type 0) is no file of
  // this format, whatever the dependency would make of the rest.
  std::string no_type = whole;
  const std::size_t time_type = att_tag + 8;
  ASSERT_EQ(no_type.substr(time_type, 4), std::string("\0\0\0\5", 4));
  no_type[time_type + 3] = '\0';
  write_bytes(path, no_type);
  EXPECT_EQ(open_status(path), NC_ENOTNC);
}

// Big-endian 32-bit values and names as the classic header stores them.
std::string be32(std::uint32_t v) {
  std::string b(4, '\0');
  for (int k = 0; k < 4; ++k) b[static_cast<std::size_t>(k)] = static_cast<char>((v >> (8 * (3 - k))) & 0xFF);
  return b;
}
std::string header_name(const std::string& name) {
  return be32(static_cast<std::uint32_t>(name.size())) + name + std::string((4 - name.size() % 4) % 4, '\0');
}

// A classic file of one float variable whose name has the given length.
std::string one_variable_file(std::size_t name_length) {
  std::string h = "CDF\x01" + be32(0) + be32(0) + be32(0) + be32(0) + be32(0);       // no dims, no attributes
  h += be32(0x0B) + be32(1) + header_name(std::string(name_length, 'v')) + be32(0);  // scalar
  h += be32(0) + be32(0) + be32(5) + be32(4);                                        // no attributes, float, 4 bytes
  const std::size_t begin = h.size() + 4;
  return h + be32(static_cast<std::uint32_t>(begin)) + be32(0x3F800000);  // 1.0f
}

// A name longer than the dependency's name buffer (NC_MAX_NAME, 256) would
// be copied past the end of the caller's buffer by the inquiry routines:
// no writer makes one, and the open refuses it. Found by the fuzzer (a
// variable name of 261 bytes).
TEST_F(ClaimedSizes, NamesLongerThanTheDependencysLimitAreRefused) {
  const auto path = dir_ / "names.nc";
  for (const std::size_t length :
       {std::size_t{1}, std::size_t{NC_MAX_NAME}, std::size_t{NC_MAX_NAME + 1}, std::size_t{261}}) {
    SCOPED_TRACE(length);
    write_bytes(path, one_variable_file(length));
    EXPECT_EQ(open_status(path), length <= NC_MAX_NAME ? 0 : NC_ENOTNC);
  }
}

}  // namespace
}  // namespace tonguescan
