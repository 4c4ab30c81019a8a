// The event grids written from the streamer cells the first pass keeps must
// be those written from a second read of the file, also when the kept cells
// outgrow their bound part way through the file. (The Python tests hold the
// grids and the table against independent witnesses.)
#include <gtest/gtest.h>
#include <netcdf.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "events/events.hpp"

namespace tonguescan::events {
namespace {

namespace fs = std::filesystem;

void check(int status) { ASSERT_EQ(status, NC_NOERR) << nc_strerror(status); }

constexpr std::size_t nt = 12, nk = 2, ny = 61, nx = 120;

// Drifting boxes of streamer numbers on a 3-degree grid, renumbered every
// step; step 4 failed and step 7 had no contour (their grids still hold
// numbers, which no event may take); a gap of two steps after step 9.
using StepMaker = void (*)(std::size_t t, int h, std::mt19937& rng, std::vector<std::int16_t>& cells);

void drifting_boxes(std::size_t t, int h, std::mt19937& rng, std::vector<std::int16_t>& cells) {
  for (std::size_t k = 0; k < nk; ++k) {
    const int boxes = 2 + static_cast<int>(rng() % 4);
    for (int b = 0; b < boxes; ++b) {
      // Boxes drift east a column a step; a few wrap over the date line.
      const std::size_t i0 = (static_cast<std::size_t>(b) * 31 + t + rng() % 3) % nx;
      const std::size_t j0 = (h == 0 ? 38 : 12) + static_cast<std::size_t>(b) * 2 + rng() % 2;
      const std::size_t w = 3 + rng() % 6, hgt = 2 + rng() % 4;
      for (std::size_t j = j0; j < j0 + hgt; ++j)
        for (std::size_t i = i0; i < i0 + w; ++i) cells[(k * ny + j) * nx + i % nx] = static_cast<std::int16_t>(b + 1);
    }
  }
}

void write_climatology(const std::string& path, StepMaker make = drifting_boxes) {
  int ncid, dt, dk, dy, dx, vt, vk, vy, vx;
  check(nc_create(path.c_str(), NC_CLOBBER | NC_NETCDF4, &ncid));
  check(nc_def_dim(ncid, "time", NC_UNLIMITED, &dt));
  check(nc_def_dim(ncid, "level", nk, &dk));
  check(nc_def_dim(ncid, "lat", ny, &dy));
  check(nc_def_dim(ncid, "lon", nx, &dx));
  check(nc_def_var(ncid, "time", NC_DOUBLE, 1, &dt, &vt));
  const std::string units = "hours since 1990-01-01 00:00:00";
  check(nc_put_att_text(ncid, vt, "units", units.size(), units.c_str()));
  check(nc_def_var(ncid, "level", NC_DOUBLE, 1, &dk, &vk));
  check(nc_def_var(ncid, "lat", NC_DOUBLE, 1, &dy, &vy));
  check(nc_def_var(ncid, "lon", NC_DOUBLE, 1, &dx, &vx));
  const int dims[4] = {dt, dk, dy, dx}, sdims[2] = {dt, dk};
  int grid[2], status[2];
  for (int h = 0; h < 2; ++h) {
    check(nc_def_var(ncid, h == 0 ? "streamer_nh" : "streamer_sh", NC_SHORT, 4, dims, &grid[h]));
    check(nc_def_var(ncid, h == 0 ? "status_nh" : "status_sh", NC_BYTE, 2, sdims, &status[h]));
  }
  check(nc_enddef(ncid));
  std::vector<double> lat(ny), lon(nx), level{850.0, 500.0};
  for (std::size_t j = 0; j < ny; ++j) lat[j] = -90.0 + 3.0 * static_cast<double>(j);
  for (std::size_t i = 0; i < nx; ++i) lon[i] = -180.0 + 3.0 * static_cast<double>(i);
  check(nc_put_var_double(ncid, vy, lat.data()));
  check(nc_put_var_double(ncid, vx, lon.data()));
  check(nc_put_var_double(ncid, vk, level.data()));
  std::mt19937 rng(19);
  std::vector<std::int16_t> cells(nk * ny * nx);
  for (std::size_t t = 0; t < nt; ++t) {
    const double hours = 6.0 * static_cast<double>(t < 10 ? t : t + 2);
    const std::size_t one = 1;
    check(nc_put_vara_double(ncid, vt, &t, &one, &hours));
    for (int h = 0; h < 2; ++h) {
      std::fill(cells.begin(), cells.end(), 0);
      make(t, h, rng, cells);
      const std::size_t start[4] = {t, 0, 0, 0}, count[4] = {1, nk, ny, nx};
      check(nc_put_vara_short(ncid, grid[h], start, count, cells.data()));
      const signed char ran = t == 4 ? 2 : (t == 7 ? 1 : 0);
      const signed char both[nk] = {ran, ran};
      const std::size_t sstart[2] = {t, 0}, scount[2] = {1, nk};
      check(nc_put_vara_schar(ncid, status[h], sstart, scount, both));
    }
  }
  check(nc_close(ncid));
}

std::vector<int> event_grid(const std::string& path, const char* name) {
  int ncid, v;
  std::vector<int> out(nt * nk * ny * nx, -1);
  EXPECT_EQ(nc_open(path.c_str(), NC_NOWRITE, &ncid), NC_NOERR);
  EXPECT_EQ(nc_inq_varid(ncid, name, &v), NC_NOERR);
  EXPECT_EQ(nc_get_var_int(ncid, v, out.data()), NC_NOERR);
  nc_close(ncid);
  return out;
}

std::string text_of(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(EventGridPasses, KeptCellsGiveTheGridsOfASecondRead) {
  const fs::path dir = fs::path(::testing::TempDir()) / "event_grid_passes";
  fs::create_directories(dir);
  const std::string clim = (dir / "clim.nc").string();
  write_climatology(clim);
  const std::size_t grid_bytes = nt * nk * ny * nx * sizeof(std::int16_t) * 2;

  struct Way {
    const char* what;
    std::size_t kept_bytes, chunk_steps, bytes_read;
  };
  // 600 bytes hold the cells of the first runs only: the bound is passed
  // part way through and the grids come from a second read.
  const Way ways[] = {{"second read", 0, 5, 2 * grid_bytes},
                      {"kept cells", std::size_t{1} << 20, 5, grid_bytes},
                      {"kept cells, one step a chunk", std::size_t{1} << 20, 1, grid_bytes},
                      {"bound passed part way", 600, 5, 2 * grid_bytes}};
  std::vector<int> nh, sh;
  std::string table;
  std::size_t events = 0;
  for (const Way& w : ways) {
    EventOptions o;
    fs::path base = dir / w.what;
    o.output = fs::path(base).concat(".nc").string();
    o.table = base.concat(".csv").string();
    o.kept_cells_bytes = w.kept_bytes;
    o.chunk_steps = w.chunk_steps;
    const EventSummary s = write_events(clim, o);
    EXPECT_EQ(s.grid_bytes_read, w.bytes_read) << w.what;
    const std::vector<int> here_nh = event_grid(o.output, "event_nh"), here_sh = event_grid(o.output, "event_sh");
    if (nh.empty()) {
      nh = here_nh;
      sh = here_sh;
      table = text_of(o.table);
      events = s.events;
      int marked = 0;
      for (int v : nh) marked += v > 0 ? 1 : 0;
      EXPECT_GT(marked, 100);
      EXPECT_GT(events, 4u);
      continue;
    }
    EXPECT_EQ(here_nh, nh) << w.what;
    EXPECT_EQ(here_sh, sh) << w.what;
    EXPECT_EQ(text_of(o.table), table) << w.what;
    EXPECT_EQ(s.events, events) << w.what;
  }
  // The steps that did not run hold no event.
  for (const std::size_t t : {std::size_t{4}, std::size_t{7}})
    for (std::size_t c = 0; c < nk * ny * nx; ++c) ASSERT_EQ(nh[t * nk * ny * nx + c], 0) << "step " << t;
  fs::remove_all(dir);
}

// More streamers in a run than the table of all pairs of numbers holds: the
// shared cells are counted by pair. 300 one-cell streamers stay in place,
// renumbered every step: each is one event through the steps that ran.
void many_streamers(std::size_t t, int, std::mt19937&, std::vector<std::int16_t>& cells) {
  for (std::size_t k = 0; k < nk; ++k)
    for (std::size_t s = 0; s < 300; ++s) {
      const std::size_t number = (s * 7 + t * 13) % 300 + 1;
      cells[(k * ny + 2 + 2 * (s / 60)) * nx + 2 * (s % 60)] = static_cast<std::int16_t>(number);
    }
}

TEST(EventGridPasses, RunsOfManyStreamersLinkByPair) {
  const fs::path dir = fs::path(::testing::TempDir()) / "event_grid_many";
  fs::create_directories(dir);
  const std::string clim = (dir / "clim.nc").string();
  write_climatology(clim, many_streamers);
  EventOptions o;
  o.output = (dir / "events.nc").string();
  // Steps 4 and 7 did not run, and a gap follows step 9: each cell's
  // streamers make events over steps 0-3, 5-6, 8-9 and 10-11.
  EXPECT_EQ(write_events(clim, o).events, 4u * 300u * nk * 2u);
  const std::vector<int> nh = event_grid(o.output, "event_nh");
  const std::size_t plane = nk * ny * nx, cell = 2 * nx + 2;  // streamer s = 0 of level 1
  for (const auto& [a, b] : {std::pair{0, 3}, {5, 6}, {8, 9}, {10, 11}})
    EXPECT_EQ(nh[static_cast<std::size_t>(a) * plane + cell], nh[static_cast<std::size_t>(b) * plane + cell]);
  EXPECT_NE(nh[3 * plane + cell], nh[5 * plane + cell]);
  EXPECT_NE(nh[9 * plane + cell], nh[10 * plane + cell]);
  fs::remove_all(dir);
}

}  // namespace
}  // namespace tonguescan::events
