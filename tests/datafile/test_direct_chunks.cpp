// Chunks compressed in parts by their makers and handed to HDF5 whole: the
// joined stream must be the one zlib itself takes for the shuffled values,
// and a file written this way must read back through netCDF exactly as one
// that netCDF's own filters wrote.
#include <gtest/gtest.h>
#include <netcdf.h>
#include <zlib.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <numeric>
#include <ostream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "datafile/chunks/direct_chunks.hpp"
#include "support/scratch_dir.hpp"

namespace tonguescan::testing {
namespace {

std::vector<std::int16_t> values_of(std::size_t n, unsigned seed) {
  // Long runs of one value, as the streamer grids have, between noise
  // over the whole range (negative values included).
  std::mt19937 rng(seed);
  std::vector<std::int16_t> v(n);
  for (std::size_t i = 0; i < n; ++i)
    v[i] = (i / 97) % 3 == 0 ? static_cast<std::int16_t>(rng()) : static_cast<std::int16_t>((i / 500) % 5);
  return v;
}

std::vector<unsigned char> shuffled(const std::vector<std::int16_t>& v) {
  std::vector<unsigned char> out(2 * v.size());
  for (std::size_t i = 0; i < v.size(); ++i) {
    const auto u = static_cast<std::uint16_t>(v[i]);
    out[i] = static_cast<unsigned char>(u & 0xff);
    out[v.size() + i] = static_cast<unsigned char>(u >> 8);
  }
  return out;
}

struct Split {
  const char* name;
  std::vector<std::size_t> lengths;
  int level;
};

std::ostream& operator<<(std::ostream& os, const Split& s) { return os << s.name; }

class JoinedParts : public ::testing::TestWithParam<Split> {};

// zlib's uncompress is the witness: it checks the header, every block, the
// end of the stream and the Adler-32 trailer.
TEST_P(JoinedParts, InflateToTheShuffledValues) {
  const Split& split = GetParam();
  const std::size_t total = std::accumulate(split.lengths.begin(), split.lengths.end(), std::size_t{0});
  const std::vector<std::int16_t> values = values_of(total, 7);
  std::vector<cf::ChunkPart> parts(split.lengths.size());
  std::size_t at = 0;
  for (std::size_t p = 0; p < parts.size(); ++p) {
    cf::compress_part(std::span<const std::int16_t>(values).subspan(at, split.lengths[p]), split.level, parts[p]);
    at += split.lengths[p];
  }
  std::vector<const cf::ChunkPart*> order;
  for (const cf::ChunkPart& p : parts) order.push_back(&p);
  std::vector<unsigned char> stream;
  cf::join_parts(order, stream);

  const std::vector<unsigned char> want = shuffled(values);
  std::vector<unsigned char> got(want.size() + 16);
  uLongf got_size = got.size();
  ASSERT_EQ(uncompress(got.data(), &got_size, stream.data(), stream.size()), Z_OK);
  got.resize(got_size);
  EXPECT_EQ(got, want);
}

INSTANTIATE_TEST_SUITE_P(Splits, JoinedParts,
                         ::testing::Values(Split{"no_part", {}, 1}, Split{"one_empty_part", {0}, 1},
                                           Split{"one_value", {1}, 1}, Split{"empty_parts_between", {0, 3, 0, 5, 0}, 1},
                                           Split{"odd_lengths", {7, 100001, 1}, 1},
                                           Split{"two_grids_of_the_outside_program", {720 * 361, 720 * 361}, 1},
                                           Split{"highest_level", {1000, 2000}, 9}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ChunkParts, ReusedPartsForgetTheirEarlierValues) {
  // Buffers are reused: a long part followed by a short one in the same
  // object must not leave bytes of the first behind.
  cf::ChunkPart part;
  const std::vector<std::int16_t> long_values = values_of(50000, 1), short_values = values_of(10, 2);
  cf::compress_part(long_values, 1, part);
  cf::compress_part(short_values, 1, part);
  const cf::ChunkPart* one[] = {&part};
  std::vector<unsigned char> stream;
  cf::join_parts(one, stream);
  std::vector<unsigned char> got(64);
  uLongf got_size = got.size();
  ASSERT_EQ(uncompress(got.data(), &got_size, stream.data(), stream.size()), Z_OK);
  got.resize(got_size);
  EXPECT_EQ(got, shuffled(short_values));
}

constexpr std::size_t nlev = 2, ny = 30, nx = 41;

// A file as the climatology defines its grids: int16 (time unlimited,
// level, lat, lon), one chunk a step, and the given filters.
int make_file(const std::string& path, bool shuffle, bool deflate, nc_type type = NC_SHORT, std::size_t chunk_ny = ny) {
  int nc, dt, dk, dy, dx, v;
  EXPECT_EQ(nc_create(path.c_str(), NC_NETCDF4 | NC_CLOBBER, &nc), NC_NOERR);
  nc_def_dim(nc, "time", NC_UNLIMITED, &dt);
  nc_def_dim(nc, "level", nlev, &dk);
  nc_def_dim(nc, "lat", ny, &dy);
  nc_def_dim(nc, "lon", nx, &dx);
  const int dims[4] = {dt, dk, dy, dx};
  const std::size_t chunks[4] = {1, nlev, chunk_ny, nx};
  EXPECT_EQ(nc_def_var(nc, "grid", type, 4, dims, &v), NC_NOERR);
  EXPECT_EQ(nc_def_var_chunking(nc, v, NC_CHUNKED, chunks), NC_NOERR);
  if (shuffle || deflate) EXPECT_EQ(nc_def_var_deflate(nc, v, shuffle ? 1 : 0, deflate ? 1 : 0, 1), NC_NOERR);
  if (type == NC_SHORT) {
    const short fill = -1;
    EXPECT_EQ(nc_def_var_fill(nc, v, 0, &fill), NC_NOERR);
  }
  EXPECT_EQ(nc_enddef(nc), NC_NOERR);
  return nc;
}

std::vector<short> read_all(const std::string& path, std::size_t& steps) {
  int nc, v, dt;
  EXPECT_EQ(nc_open(path.c_str(), NC_NOWRITE, &nc), NC_NOERR);
  nc_inq_varid(nc, "grid", &v);
  nc_inq_dimid(nc, "time", &dt);
  nc_inq_dimlen(nc, dt, &steps);
  std::vector<short> all(steps * nlev * ny * nx);
  EXPECT_EQ(nc_get_var_short(nc, v, all.data()), NC_NOERR);
  nc_close(nc);
  return all;
}

TEST(DirectChunks, ReadBackThroughNetcdfAsNetcdfsOwnWrites) {
  ScratchDir dir;
  const std::string direct = (dir / "direct.nc").string(), plain = (dir / "plain.nc").string();
  const std::size_t steps = 3, cells = ny * nx;
  std::vector<std::vector<std::int16_t>> grids;  // per step and level
  for (std::size_t i = 0; i < steps * nlev; ++i) grids.push_back(values_of(cells, static_cast<unsigned>(i)));

  // The reference: every step through netCDF's filters.
  int nc = make_file(plain, true, true);
  for (std::size_t t = 0; t < steps; ++t) {
    std::vector<short> step;
    for (std::size_t k = 0; k < nlev; ++k)
      step.insert(step.end(), grids[t * nlev + k].begin(), grids[t * nlev + k].end());
    const std::size_t start[4] = {t, 0, 0, 0}, count[4] = {1, nlev, ny, nx};
    ASSERT_EQ(nc_put_vara_short(nc, 0, start, count, step.data()), NC_NOERR);
  }
  ASSERT_EQ(nc_close(nc), NC_NOERR);

  // The same steps as parts made on threads of their own, written whole
  // out of order, one of them twice (a step written part way, then whole),
  // with step 0 written through netCDF in the same file.
  nc = make_file(direct, true, true);
  {
    std::vector<short> step0;
    for (std::size_t k = 0; k < nlev; ++k) step0.insert(step0.end(), grids[k].begin(), grids[k].end());
    const std::size_t start[4] = {0, 0, 0, 0}, count[4] = {1, nlev, ny, nx};
    ASSERT_EQ(nc_put_vara_short(nc, 0, start, count, step0.data()), NC_NOERR);
  }
  cf::DirectChunks chunks;
  const std::string names[] = {"grid"};
  const std::size_t chunk[4] = {1, nlev, ny, nx}, extent[4] = {steps, nlev, ny, nx};
  ASSERT_TRUE(chunks.open(direct, names, chunk, extent));
  std::vector<cf::ChunkPart> parts(steps * nlev);
  {
    std::vector<std::thread> makers;
    for (std::size_t i = nlev; i < parts.size(); ++i)
      makers.emplace_back([&, i] { cf::compress_part(grids[i], 1, parts[i]); });
    for (std::thread& m : makers) m.join();
  }
  cf::ChunkPart fill;
  cf::compress_part(std::vector<std::int16_t>(cells, -1), 1, fill);
  std::vector<unsigned char> stream;
  const struct {
    std::size_t t;
    bool partial;
  } writes[] = {{2, true}, {1, false}, {2, false}};
  for (const auto& w : writes) {
    const cf::ChunkPart* step[nlev] = {&parts[w.t * nlev], w.partial ? &fill : &parts[w.t * nlev + 1]};
    cf::join_parts(step, stream);
    const std::size_t offset[4] = {w.t, 0, 0, 0};
    ASSERT_EQ(chunks.write(0, offset, stream), NC_NOERR);
  }
  chunks.close();
  ASSERT_EQ(nc_close(nc), NC_NOERR);

  std::size_t direct_steps = 0, plain_steps = 0;
  const std::vector<short> got = read_all(direct, direct_steps), want = read_all(plain, plain_steps);
  EXPECT_EQ(direct_steps, plain_steps);
  EXPECT_EQ(got, want);
}

TEST(DirectChunks, TheVariablesGrowToTheExtentAndUnwrittenChunksReadAsTheFill) {
  ScratchDir dir;
  const std::string path = (dir / "f.nc").string();
  const int nc = make_file(path, true, true);
  cf::DirectChunks chunks;
  const std::string names[] = {"grid"};
  const std::size_t chunk[4] = {1, nlev, ny, nx}, extent[4] = {4, nlev, ny, nx};
  ASSERT_TRUE(chunks.open(path, names, chunk, extent));
  chunks.close();
  ASSERT_EQ(nc_close(nc), NC_NOERR);
  std::size_t steps = 0;
  const std::vector<short> all = read_all(path, steps);
  EXPECT_EQ(steps, 4u);
  for (short v : all) ASSERT_EQ(v, -1);
}

struct Form {
  const char* name;
  bool taken;
  bool shuffle, deflate;
  nc_type type;
  std::size_t chunk_ny;
};

std::ostream& operator<<(std::ostream& os, const Form& f) { return os << f.name; }

class DirectChunksForms : public ::testing::TestWithParam<Form> {};

// Anything but int16 in whole-step chunks through shuffle then deflate is
// left to netCDF: the joined bytes would be read as something else.
TEST_P(DirectChunksForms, OnlyTheFormTheyAreMadeFor) {
  const Form& c = GetParam();
  ScratchDir dir;
  const std::string path = (dir / "f.nc").string();
  const int nc = make_file(path, c.shuffle, c.deflate, c.type, c.chunk_ny);
  cf::DirectChunks chunks;
  const std::string names[] = {"grid"};
  const std::size_t chunk[4] = {1, nlev, ny, nx}, extent[4] = {1, nlev, ny, nx};
  EXPECT_EQ(chunks.open(path, names, chunk, extent), c.taken);
  EXPECT_EQ(chunks.is_open(), c.taken);
  const std::string missing[] = {"no_such_variable"};
  EXPECT_FALSE(chunks.open(path, missing, chunk, extent));
  chunks.close();
  EXPECT_EQ(nc_close(nc), NC_NOERR);
}

INSTANTIATE_TEST_SUITE_P(Forms, DirectChunksForms,
                         ::testing::Values(Form{"the_grids_form", true, true, true, NC_SHORT, ny},
                                           Form{"deflate_without_shuffle", false, false, true, NC_SHORT, ny},
                                           Form{"shuffle_without_deflate", false, true, false, NC_SHORT, ny},
                                           Form{"no_filter", false, false, false, NC_SHORT, ny},
                                           Form{"unsigned_values", false, true, true, NC_USHORT, ny},
                                           Form{"float_values", false, true, true, NC_FLOAT, ny},
                                           Form{"other_chunks", false, true, true, NC_SHORT, ny / 2}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tonguescan::testing

namespace tonguescan::testing {
namespace {

// Fields read past netCDF: netCDF's own read of the same block is the
// witness, value for value and bit for bit, for every stored form that is
// taken; the forms that are not taken must be refused, never misread.
struct Stored {
  const char* name;
  nc_type type;
  bool shuffle, deflate;
  bool taken;  // read past netCDF
  int endian = NC_ENDIAN_NATIVE;
  std::size_t chunk_levels = 1;
  bool fletcher32 = false;
  bool ask_as_float = false;  // asked for floats whatever the type
};

std::ostream& operator<<(std::ostream& os, const Stored& s) { return os << s.name; }

class FieldChunkReads : public ::testing::TestWithParam<Stored> {};

constexpr std::size_t steps = 3, levels = 2, lats = 19, lons = 36;

TEST_P(FieldChunkReads, GiveWhatNetcdfGives) {
  const Stored& form = GetParam();
  ScratchDir dir;
  const std::string path = (dir / "field.nc").string();
  int nc, dims[4], v;
  ASSERT_EQ(nc_create(path.c_str(), NC_NETCDF4 | NC_CLOBBER, &nc), NC_NOERR);
  nc_def_dim(nc, "time", NC_UNLIMITED, &dims[0]);
  nc_def_dim(nc, "level", levels, &dims[1]);
  nc_def_dim(nc, "lat", lats, &dims[2]);
  nc_def_dim(nc, "lon", lons, &dims[3]);
  ASSERT_EQ(nc_def_var(nc, "f", form.type, 4, dims, &v), NC_NOERR);
  const std::size_t chunk_lengths[4] = {1, form.chunk_levels, lats, lons};
  ASSERT_EQ(nc_def_var_chunking(nc, v, NC_CHUNKED, chunk_lengths), NC_NOERR);
  if (form.shuffle || form.deflate)
    ASSERT_EQ(nc_def_var_deflate(nc, v, form.shuffle ? 1 : 0, form.deflate ? 1 : 0, 4), NC_NOERR);
  if (form.fletcher32) ASSERT_EQ(nc_def_var_fletcher32(nc, v, NC_FLETCHER32), NC_NOERR);
  if (form.endian != NC_ENDIAN_NATIVE) ASSERT_EQ(nc_def_var_endian(nc, v, form.endian), NC_NOERR);
  ASSERT_EQ(nc_enddef(nc), NC_NOERR);
  // Values of every kind the type holds: negatives, fractions, the
  // extremes; step 2 is never written (its chunks are absent).
  std::mt19937 rng(11);
  std::vector<double> values(lats * lons);
  for (std::size_t t = 0; t < 2; ++t)
    for (std::size_t k = 0; k < levels; ++k) {
      for (double& x : values) {
        const double u = std::uniform_real_distribution<double>(-1.0, 1.0)(rng);
        x = form.type == NC_FLOAT || form.type == NC_DOUBLE ? u * 1e5 : std::floor(u * 120.0);
        if (form.type == NC_UBYTE || form.type == NC_USHORT) x = std::fabs(x);
      }
      values[0] = form.type == NC_SHORT ? -32767 : values[0];
      const std::size_t start[4] = {t, k, 0, 0}, count[4] = {1, 1, lats, lons};
      ASSERT_EQ(nc_put_vara_double(nc, v, start, count, values.data()), NC_NOERR);
    }
  ASSERT_EQ(nc_sync(nc), NC_NOERR);

  const bool as_float = form.type == NC_FLOAT || form.ask_as_float;
  cf::FieldChunks chunks;
  const std::size_t lengths[4] = {steps, levels, lats, lons};
  ASSERT_EQ(chunks.open(path, "f", lengths, as_float), form.taken);
  if (form.taken) {
    for (std::size_t t = 0; t < steps; ++t)
      for (std::size_t k = 0; k < levels; ++k) {
        const std::size_t start[4] = {t, k, 0, 0}, count[4] = {1, 1, lats, lons};
        std::vector<float> fw(lats * lons), fg(lats * lons);
        std::vector<double> dw(lats * lons), dg(lats * lons);
        const bool got = as_float ? chunks.read(start, fg) : chunks.read(start, dg);
        // A step never written has no chunk: netCDF's fill value is netCDF's to give.
        EXPECT_EQ(got, t < 2) << "step " << t;
        if (!got) continue;
        if (as_float) {
          ASSERT_EQ(nc_get_vara_float(nc, v, start, count, fw.data()), NC_NOERR);
          EXPECT_EQ(std::memcmp(fw.data(), fg.data(), fw.size() * sizeof(float)), 0) << "step " << t << " level " << k;
        } else {
          ASSERT_EQ(nc_get_vara_double(nc, v, start, count, dw.data()), NC_NOERR);
          EXPECT_EQ(std::memcmp(dw.data(), dg.data(), dw.size() * sizeof(double)), 0) << "step " << t << " level " << k;
        }
      }
    // A buffer of another size is refused, not written past.
    std::vector<double> small(lats * lons - 1);
    std::vector<float> small_f(lats * lons - 1);
    const std::size_t start[4] = {0, 0, 0, 0};
    EXPECT_FALSE(as_float ? chunks.read(start, small_f) : chunks.read(start, small));
  }
  chunks.close();
  EXPECT_EQ(nc_close(nc), NC_NOERR);
}

INSTANTIATE_TEST_SUITE_P(
    Forms, FieldChunkReads,
    ::testing::Values(Stored{"float_plain", NC_FLOAT, false, false, true},
                      Stored{"float_deflated", NC_FLOAT, false, true, true},
                      Stored{"float_shuffled_and_deflated", NC_FLOAT, true, true, true},
                      Stored{"float_shuffled_only", NC_FLOAT, true, false, true},
                      Stored{"double_plain", NC_DOUBLE, false, false, true},
                      Stored{"double_shuffled_and_deflated", NC_DOUBLE, true, true, true},
                      Stored{"packed_short_shuffled_and_deflated", NC_SHORT, true, true, true},
                      Stored{"unsigned_short_deflated", NC_USHORT, false, true, true},
                      Stored{"byte_plain", NC_BYTE, false, false, true},
                      Stored{"unsigned_byte_deflated", NC_UBYTE, false, true, true},
                      Stored{"int_deflated", NC_INT, false, true, true},
                      Stored{"big_endian_float", NC_FLOAT, false, false, false, NC_ENDIAN_BIG},
                      Stored{"chunks_of_two_levels", NC_FLOAT, false, true, false, NC_ENDIAN_NATIVE, 2},
                      Stored{"with_a_checksum", NC_FLOAT, false, true, false, NC_ENDIAN_NATIVE, 1, true},
                      Stored{"64_bit_integers", NC_INT64, false, false, false},
                      Stored{"double_asked_as_float", NC_DOUBLE, false, false, false, NC_ENDIAN_NATIVE, 1, false,
                             true}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tonguescan::testing
