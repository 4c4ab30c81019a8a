// The fast gridding at each vector width against the plain walk, bit for
// bit: the eight-lane proof walk against the scalar one on adversarial cell
// points, the column bands found column by column or point by point, and
// whole grids of the realistic contours (the gridding's own input as the
// independent implementation recorded it, labels.txt).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "geometry/angle_fast.hpp"
#include "geometry/geometry.hpp"
#include "gridding/column_bands.hpp"
#include "gridding/streamer_to_grid.hpp"
#include "gridding/winding_wide.hpp"

namespace tonguescan {
namespace {

namespace fs = std::filesystem;

bool has_eight_lanes() { return widest_vector_width() == VectorWidth::eight && winding_walk8_built(); }

// Restores the process-wide width whatever a test sets.
struct WidthGuard {
  VectorWidth before = gridding_vector_width();
  ~WidthGuard() { set_gridding_vector_width(before); }
};

// A polygon in the polar plane, points 1..n (slot 0 unused).
struct Polygon {
  const char* name;
  std::vector<float> x{0.0f}, y{0.0f};
  int n() const { return static_cast<int>(x.size()) - 1; }
};

std::vector<Polygon> polygons() {
  std::vector<Polygon> out;
  Polygon tongue{"wiggly tongue"};
  for (int k = 0; k < 400; ++k) {
    const float t = static_cast<float>(k) / 399.0f;
    const float r = 30.0f + 25.0f * t + 0.8f * std::sin(60.0f * t);
    const float a = 0.3f * std::sin(3.14159f * t) + (k < 200 ? -0.05f : 0.05f);
    tongue.x.push_back(r * std::sin(a));
    tongue.y.push_back(r * std::cos(a));
  }
  out.push_back(tongue);
  Polygon repeated{"repeated points and a spike"};
  for (float v : {10.0f, 10.0f, 12.0f, 12.0f, 12.0f, 30.0f, 12.0f, 10.0f}) {
    repeated.x.push_back(v);
    repeated.y.push_back(v * 0.5f);
  }
  for (float v : {14.0f, 9.0f, 9.0f}) {
    repeated.x.push_back(v);
    repeated.y.push_back(-v);
  }
  out.push_back(repeated);
  Polygon huge{"beyond the length range"};
  for (float v : {1e9f, 2e9f, 3e9f}) {
    huge.x.push_back(v);
    huge.y.push_back(v > 1.5e9f ? 1.0f : -1.0f);
  }
  huge.x.push_back(1e-7f);
  huge.y.push_back(0.0f);
  out.push_back(huge);
  Polygon nan{"a NaN point"};
  for (float v : {1.0f, std::numeric_limits<float>::quiet_NaN(), 3.0f, 2.0f}) {
    nan.x.push_back(v);
    nan.y.push_back(v * v - 2.0f);
  }
  out.push_back(nan);
  return out;
}

// Points that the bound cannot always decide: vertices, edge midpoints and
// their float neighbours, points in the middle, and far ones.
std::vector<std::pair<float, float>> probes(const Polygon& p, std::mt19937& gen) {
  std::vector<std::pair<float, float>> out;
  std::uniform_real_distribution<float> jitter(-3.0f, 3.0f);
  const int n = p.n();
  for (int k = 1; k <= n; ++k) {
    const int next = k < n ? k + 1 : 1;
    const float mx = 0.5f * (p.x[k] + p.x[next]), my = 0.5f * (p.y[k] + p.y[next]);
    out.push_back({p.x[k], p.y[k]});
    out.push_back({mx, my});
    out.push_back({std::nextafter(mx, 1e30f), my});
    out.push_back({mx, std::nextafter(my, -1e30f)});
    out.push_back({mx + jitter(gen), my + jitter(gen)});
    out.push_back({p.x[k] + 1e-4f * jitter(gen), p.y[k] + 40.0f * jitter(gen)});
  }
  return out;
}

TEST(GriddingVectorWidths, EightLaneWalkGivesTheScalarWalksFlags) {
  if (!has_eight_lanes()) GTEST_SKIP() << "no AVX2 on this processor";
  std::mt19937 gen(23);
  for (const Polygon& p : polygons()) {
    const auto points = probes(p, gen);
    int decided = 0, undecided = 0;
    // Groups of every size from 1 to 8, so that unused lanes are exercised.
    for (std::size_t q = 0, lanes = 1; q < points.size(); q += lanes, lanes = lanes % 8 + 1) {
      float gx[8], gy[8];
      int count = 0;
      for (std::size_t k = q; k < points.size() && k < q + lanes; ++k, ++count) {
        gx[count] = points[k].first;
        gy[count] = points[k].second;
      }
      int flags[8];
      winding_walk8(p.x.data(), p.y.data(), 1, p.n(), gx, gy, count, flags);
      for (int l = 0; l < count; ++l) {
        const int scalar = winding_walk(p.x.data(), p.y.data(), 1, p.n(), gx[l], gy[l]);
        ASSERT_EQ(flags[l], scalar) << p.name << ": point (" << gx[l] << ", " << gy[l] << ") in a group of " << count;
        (scalar < 0 ? undecided : decided) += 1;
      }
    }
    // Each family meets both outcomes where it can: the walk is not trivial.
    if (std::string(p.name) == "wiggly tongue") {
      EXPECT_GT(decided, 100) << p.name;
      EXPECT_GT(undecided, 10) << p.name;
    }
  }
}

TEST(GriddingVectorWidths, EightLaneRunSumsGiveTheScalarSums) {
  if (widest_vector_width() != VectorWidth::eight) GTEST_SKIP() << "no AVX2 on this processor";
  std::mt19937 gen(7);
  std::uniform_real_distribution<float> coord(-60.0f, 60.0f);
  for (const int count : {2, 3, 9, 200}) {
    std::vector<float> x, y;
    for (int k = 0; k < count; ++k) {
      x.push_back(coord(gen));
      y.push_back(coord(gen));
    }
    for (int lanes = 1; lanes <= 8; ++lanes) {
      float gx[8], gy[8], wide[8], plain[8];
      for (int l = 0; l < lanes; ++l) {
        // Some cells on a point of the run: a zero vector in that lane.
        gx[l] = l % 3 == 0 ? x[static_cast<std::size_t>(l) % x.size()] : coord(gen);
        gy[l] = l % 3 == 0 ? y[static_cast<std::size_t>(l) % y.size()] : coord(gen);
      }
      run_sums(x.data(), y.data(), count, gx, gy, lanes, wide, VectorWidth::eight);
      run_sums(x.data(), y.data(), count, gx, gy, lanes, plain, VectorWidth::scalar);
      EXPECT_EQ(0, std::memcmp(wide, plain, sizeof(float) * static_cast<std::size_t>(lanes)))
          << count << " points, " << lanes << " lanes";
    }
  }
}

// Column bands: the points of each column found by comparing every pair or
// by visiting the columns near each point.
struct BandCase {
  const char* name;
  float lon0, dlon;
  int nx;
  std::vector<float> lon;
  bool skips;  // whether the fast way may skip far columns here
};

std::ostream& operator<<(std::ostream& os, const BandCase& c) { return os << c.name; }

std::vector<BandCase> band_cases() {
  std::vector<BandCase> out;
  std::mt19937 gen(5);
  std::uniform_real_distribution<float> any(-185.0f, 185.0f);
  BandCase random{"random longitudes on the half-degree grid", -180.0f, 0.5f, 720, {0.0f}, true};
  for (int k = 0; k < 3000; ++k) random.lon.push_back(any(gen));
  out.push_back(random);
  // Points just inside and just outside one spacing of a column, both sides:
  // the float test decides at the edge, 1 spacing from the point, which the
  // reach of 1.5 spacings must cover.
  BandCase edges{"one spacing away, and the float neighbours", -180.0f, 1.5f, 241, {0.0f}, true};
  for (int i = 1; i <= 241; i += 7) {
    const float g = static_cast<float>(i - 1) * 1.5f - 180.0f;
    for (float d : {1.5f, -1.5f, 0.75f, 0.0f}) {
      const float p = g + d;
      edges.lon.push_back(p);
      edges.lon.push_back(std::nextafter(p, 1e30f));
      edges.lon.push_back(std::nextafter(p, -1e30f));
    }
  }
  out.push_back(edges);
  // Where glon rounds up, the float test takes a point that lies a whole
  // spacing or more from the column: the candidates must reach beyond one
  // spacing. The points are the last floats that pass, found by search.
  BandCase beyond{"passing at more than one spacing", -180.0f, 0.3f, 1200, {0.0f}, true};
  for (int i = 1; i <= 1200; ++i) {
    const float g = static_cast<float>(i - 1) * 0.3f - 180.0f;
    for (const float dir : {1.0f, -1.0f}) {
      float p = g + dir * 0.3f;
      while (!(std::fabs(p - g) < 0.3f)) p = std::nextafter(p, g);
      const double exact = (static_cast<double>(p) + 180.0) / static_cast<double>(0.3f) - (i - 1);
      if (std::fabs(exact) >= 1.0) beyond.lon.push_back(p);
    }
  }
  out.push_back(beyond);
  BandCase odd{"a spacing that does not divide the degrees", 3.7f, 0.3f, 400, {0.0f}, true};
  for (int k = 0; k < 2000; ++k) odd.lon.push_back(3.7f + 0.3f * static_cast<float>(k % 400) + 0.299f);
  out.push_back(odd);
  BandCase special{"NaN and infinite longitudes",
                   -180.0f,
                   0.5f,
                   720,
                   {0.0f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                    -std::numeric_limits<float>::infinity(), 10.0f, 10.25f},
                   true};
  out.push_back(special);
  // Far from the origin the float rounding of glon is larger than a
  // spacing: column 3 rounds onto 1e7 and takes the point two spacings
  // away, beyond the reach. The bound on the span must refuse the shortcut.
  out.push_back({"rounding coarser than the spacing", 1e7f, 0.2f, 40, {0.0f, 1e7f, 1e7f + 1.0f, 1e7f + 3.0f}, false});
  out.push_back({"longitudes far beyond the grid", -180.0f, 0.5f, 720, {0.0f, 1e6f, 20.0f}, false});
  out.push_back({"a subnormal spacing", 0.0f, 1e-40f, 50, {0.0f, 0.0f, 5e-40f, 3e-39f}, false});
  return out;
}

class ColumnBands : public ::testing::TestWithParam<BandCase> {};

TEST_P(ColumnBands, PointByPointGivesTheBandsOfEveryPair) {
  const BandCase& c = GetParam();
  const int n = static_cast<int>(c.lon.size()) - 1;
  std::vector<float> lat{0.0f};
  std::vector<int> label{0};
  std::mt19937 gen(11);
  std::uniform_real_distribution<float> la(0.0f, 90.0f);
  for (int k = 1; k <= n; ++k) {
    lat.push_back(k % 5 == 0 ? 40.0f : la(gen));  // some equal latitudes: bands that are widened
    label.push_back(k % 4 == 1 ? 1 : 0);
  }
  EXPECT_EQ(column_bands_skip_far_columns(c.lon.data(), n, c.lon0, c.dlon, c.nx), c.skips);
  for (const BandRule rule : {BandRule::open_north, BandRule::open_south}) {
    const auto size = static_cast<std::size_t>(c.nx) + 1;
    std::vector<float> lo_fast(size, 7.0f), up_fast(size, 7.0f), lo_plain(size, 7.0f), up_plain(size, 7.0f);
    column_bands(c.lon.data(), lat.data(), label.data(), n, c.lon0, c.dlon, c.nx, rule, Algorithm::fast, lo_fast.data(),
                 up_fast.data());
    column_bands(c.lon.data(), lat.data(), label.data(), n, c.lon0, c.dlon, c.nx, rule, Algorithm::reference,
                 lo_plain.data(), up_plain.data());
    EXPECT_EQ(0, std::memcmp(lo_fast.data(), lo_plain.data(), size * sizeof(float)));
    EXPECT_EQ(0, std::memcmp(up_fast.data(), up_plain.data(), size * sizeof(float)));
    int near = 0;
    for (std::size_t i = 1; i < size; ++i) near += lo_plain[i] <= up_plain[i];
    EXPECT_GT(near, 0) << "no column has a point: the case tests nothing";
    EXPECT_GE(n, 2) << "no point: the case tests nothing";
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, ColumnBands, ::testing::ValuesIn(band_cases()),
                         [](const ::testing::TestParamInfo<BandCase>& info) {
                           std::string name;
                           for (const char* p = info.param.name; *p != '\0'; ++p)
                             name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                           return name;
                         });

// A realistic contour as the gridding receives it (labels.txt).
struct Labelled {
  std::string name;
  bool outside = false;
  std::vector<float> lon{0.0f}, lat{0.0f}, x, y;
  std::vector<int> label{0};
  int m = 0;
};

std::vector<Labelled> realistic_contours() {
  std::vector<Labelled> out;
  const fs::path data = TONGUESCAN_SHARED_DATA;
  std::error_code ec;
  if (!fs::is_directory(data, ec)) return out;
  for (const auto& dir : fs::directory_iterator(data, ec)) {
    const fs::path file = dir.path() / "expected" / "fort.10" / "labels.txt";
    std::ifstream in(file);
    std::string word;
    int m = 0, streamers = 0;
    if (!(in >> word >> m >> word >> streamers) || streamers == 0) continue;
    Labelled c;
    c.name = dir.path().filename().string();
    c.outside = c.name.size() > 4 && c.name.substr(c.name.size() - 4) == "_out";
    c.m = m;
    for (int k = 1; k <= m; ++k) {
      int index, lab;
      std::string lo, la;
      in >> index >> lo >> la >> lab;
      c.lon.push_back(std::strtof(lo.c_str(), nullptr));
      c.lat.push_back(std::strtof(la.c_str(), nullptr));
      c.label.push_back(lab);
    }
    if (!in) continue;
    std::vector<float> abs_lat(c.lat.size());
    for (std::size_t k = 0; k < c.lat.size(); ++k) abs_lat[k] = std::fabs(c.lat[k]);
    c.x.assign(c.lat.size(), 0.0f);
    c.y.assign(c.lat.size(), 0.0f);
    latlon_to_xy(abs_lat.data(), c.lon.data(), c.x.data(), c.y.data(), m);
    out.push_back(std::move(c));
  }
  std::sort(out.begin(), out.end(), [](const Labelled& a, const Labelled& b) { return a.name < b.name; });
  return out;
}

std::vector<float> grid_of(const Labelled& c, Algorithm a, std::string& messages) {
  const float spacing = c.outside ? 0.5f : 1.5f;
  const int nx = c.outside ? 720 : 241, ny = c.outside ? 361 : 121;
  std::vector<float> grid(static_cast<std::size_t>(nx) * static_cast<std::size_t>(ny), -1.0f);
  std::vector<float> lat = c.lat;
  streamer_to_grid(grid, -180.0f, -90.0f, spacing, spacing, nx, ny, c.lon.data(), lat.data(), c.x.data(), c.y.data(),
                   c.label.data(), c.m, c.outside ? BandRule::open_south : BandRule::open_north, a, &messages);
  return grid;
}

TEST(GriddingVectorWidths, RealisticContoursGiveThePlainGridAtEveryWidth) {
  const std::vector<Labelled> cases = realistic_contours();
  if (cases.empty()) GTEST_SKIP() << "no shared test data";
  WidthGuard guard;
  std::vector<VectorWidth> widths{VectorWidth::scalar, VectorWidth::four};
  if (has_eight_lanes()) widths.push_back(VectorWidth::eight);
  int compared_with_plain = 0;
  for (const Labelled& c : cases) {
    std::string plain_messages;
    // The plain walk costs (tested cells) x (labelled points): on the
    // larger contours the widths are compared with each other only.
    const bool with_plain = c.m <= (c.outside ? 1700 : 2500);
    std::vector<float> first;
    std::string first_messages;
    for (const VectorWidth w : widths) {
      ASSERT_TRUE(set_gridding_vector_width(w));
      std::string messages;
      const std::vector<float> fast = grid_of(c, Algorithm::fast, messages);
      if (first.empty()) {
        first = fast;
        first_messages = messages;
        int marked = 0;
        for (float v : fast) marked += v != 0.0f;
        EXPECT_GT(marked, 0) << c.name;
      }
      EXPECT_EQ(0, std::memcmp(fast.data(), first.data(), fast.size() * sizeof(float)))
          << c.name << " at width " << static_cast<int>(w);
      EXPECT_EQ(messages, first_messages) << c.name;
    }
    if (with_plain) {
      const std::vector<float> plain = grid_of(c, Algorithm::reference, plain_messages);
      EXPECT_EQ(0, std::memcmp(plain.data(), first.data(), plain.size() * sizeof(float))) << c.name;
      EXPECT_EQ(plain_messages, first_messages) << c.name;
      ++compared_with_plain;
    }
  }
  EXPECT_GT(compared_with_plain, 5);
}

TEST(GriddingVectorWidths, WidthsTheProcessorLacksAreRefused) {
  WidthGuard guard;
  EXPECT_TRUE(set_gridding_vector_width(VectorWidth::scalar));
  EXPECT_EQ(gridding_vector_width(), VectorWidth::scalar);
  EXPECT_EQ(set_gridding_vector_width(VectorWidth::eight), has_eight_lanes());
  EXPECT_EQ(gridding_vector_width(), has_eight_lanes() ? VectorWidth::eight : VectorWidth::scalar);
}

}  // namespace
}  // namespace tonguescan
