// Shape measures of hand-built streamers against GeographicLib's tools and
// against answers known in closed form.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "measures/streamer_shape.hpp"
#include "witness.hpp"

namespace tonguescan {
namespace {

using testing::exact;
using testing::geod_direct;
using testing::geod_inverse;
using testing::planimeter;
using testing::run_tool;

// Builds outlines point by point, measures them with measure_shape and compares the records with
// answers found another way. The tongues and circles go to external geodesic tools, which receive
// the same rounded points; the boxes and caps are held against formulas on a sphere. The last test
// covers outlines too short to enclose anything. In all of them the first and last points are the
// ends of the base, so the order in which a builder adds points decides what is measured.
constexpr double pi = 3.14159265358979323846;
// Radius in kilometres for the closed forms. Areas grow with its square, so it has to match the
// sphere that measure_shape works on.
constexpr double r_km = 6370.0;

// Labelled points of one streamer, counted from 1 (slot 0 unused).
struct Points {
  // The filler in slot 0 lets index k mean point k and makes last() zero while no point has been
  // added.
  std::vector<float> lon{0.0f}, lat{0.0f};
  void add(double lo, double la) {
    // Longitudes are stored below 180: 185 becomes -175 and 180 becomes -180. A single turn is
    // taken off, which is enough for the builders here, whose largest longitude is 195.
    if (lo >= 180.0) lo -= 360.0;
    // The rounding to float happens here, before anything is measured, so the tools must be given
    // the stored values and not the doubles passed in.
    lon.push_back(static_cast<float>(lo));
    lat.push_back(static_cast<float>(la));
  }
  int last() const { return static_cast<int>(lon.size()) - 1; }
};

// A tongue: straight (in degrees) from base point a to the tip and back to
// base point b, `steps` steps each way; longitudes may run past 180.
Points tongue(double a_lon, double a_lat, double tip_lon, double tip_lat, double b_lon, double b_lat, int steps) {
  Points p;
  // This leg stops one step before the tip and the next one begins on it, so the tip is stored
  // once. With 60 steps the legs give 60 and 61 points.
  for (int s = 0; s < steps; ++s) {
    const double f = static_cast<double>(s) / steps;
    p.add(a_lon + f * (tip_lon - a_lon), a_lat + f * (tip_lat - a_lat));
  }
  for (int s = 0; s <= steps; ++s) {
    const double f = static_cast<double>(s) / steps;
    p.add(tip_lon + f * (b_lon - tip_lon), tip_lat + f * (b_lat - tip_lat));
  }
  return p;
}

// A circle of latitude, eastward or westward, the last point one step short
// of the first so that the base is one step long.
Points circle(double lat, double step_deg, bool eastward) {
  Points p;
  const int count = static_cast<int>(std::lround(360.0 / step_deg));
  for (int k = 0; k < count; ++k) {
    const double lon = -180.0 + k * step_deg;
    // At a step of 1 degree the eastward circle runs from -180 to 179 and the westward one from
    // 179 to -180: the same points in reverse order.
    p.add(eastward ? lon : -lon - step_deg, lat);
  }
  return p;
}

StreamerRecord measure(const Points& p, bool southern) {
  StreamerRecord r;
  // Both bounds are inclusive, so starting at 1 keeps the filler slot out of the measures.
  measure_shape(p.lon.data(), p.lat.data(), 1, p.last(), southern, r);
  return r;
}

// One outline with the direction and tilt expected of it, set by hand; the numeric expectations
// are worked out by the tools at run time.
struct WitnessCase {
  const char* name;
  Points points;
  bool southern;
  AxisDirection direction;
  Tilt tilt;
};

// The tongues follow one rule in both hemispheres: a poleward tongue leaning east or an
// equatorward one leaning west is anticyclonic, and the other two leanings are cyclonic. The
// dateline cases have base ends on either side of 180 degrees, so a plain difference or mean of
// stored longitudes would go wrong on them.
std::vector<WitnessCase> witness_cases() {
  return {
      // The tip of a cap lies across the pole from the base, a little east
      // of north of its midpoint (south in the southern hemisphere).
      {"cap_nh_eastward", circle(60.0, 1.0, true), false, AxisDirection::poleward, Tilt::anticyclonic},
      {"cap_sh_westward", circle(-60.0, 1.0, false), true, AxisDirection::poleward, Tilt::cyclonic},
      {"meridian_band_nh_poleward_ne", tongue(10.0, 20.0, 12.0, 50.0, 10.5, 20.0, 60), false, AxisDirection::poleward,
       Tilt::anticyclonic},
      {"meridian_band_sh_poleward_se", tongue(10.0, -20.0, 12.0, -50.0, 10.5, -20.0, 60), true, AxisDirection::poleward,
       Tilt::anticyclonic},
      {"dateline_nh_equatorward_sw", tongue(175.0, 60.0, 170.0, 30.0, 185.0, 60.0, 80), false,
       AxisDirection::equatorward, Tilt::anticyclonic},
      {"dateline_nh_equatorward_se", tongue(175.0, 60.0, 195.0, 30.0, 185.0, 60.0, 80), false,
       AxisDirection::equatorward, Tilt::cyclonic},
      {"dateline_sh_equatorward_nw", tongue(185.0, -60.0, 170.0, -30.0, 175.0, -60.0, 80), true,
       AxisDirection::equatorward, Tilt::anticyclonic},
      {"dateline_sh_equatorward_ne", tongue(185.0, -60.0, 195.0, -30.0, 175.0, -60.0, 80), true,
       AxisDirection::equatorward, Tilt::cyclonic},
      {"nh_poleward_nw", tongue(-40.0, 45.0, -60.0, 75.0, -30.0, 45.0, 50), false, AxisDirection::poleward,
       Tilt::cyclonic},
  };
}

// Every measure that a geodesic or a polygon gives, against the tools run on
// the same points.
TEST(ShapeAgainstGeographicLibTools, EveryCase) {
  SKIP_WITHOUT_TOOLS();
  for (const WitnessCase& c : witness_cases()) {
    SCOPED_TRACE(c.name);
    const Points& p = c.points;
    const int n = p.last();
    const StreamerRecord r = measure(p, c.southern);

    std::vector<std::string> ring;
    // The tools read latitude before longitude, the reverse of the order that add takes.
    for (int k = 1; k <= n; ++k) ring.push_back(exact(p.lat[k]) + " " + exact(p.lon[k]));
    const auto poly = run_tool(planimeter, ring);
    ASSERT_EQ(poly.size(), 1u);
    ASSERT_EQ(poly[0].size(), 3u);
    // The planimeter answers with point count, perimeter in metres and area in square metres. The
    // area's sign depends on the sense of the ring, so only its size is compared.
    const double perimeter_km = poly[0][1] / 1000.0, area_km2 = std::fabs(poly[0][2]) / 1.0e6;
    EXPECT_NEAR(r.area_km2, area_km2, 1e-9 * area_km2 + 1e-6);

    const std::string a = exact(p.lat[1]) + " " + exact(p.lon[1]);
    const std::string b = exact(p.lat[n]) + " " + exact(p.lon[n]);
    const auto base = run_tool(geod_inverse, {a + " " + b});
    // An inverse answer holds the azimuth at the start, the azimuth at the end and the distance in
    // metres.
    const double base_km = base[0][2] / 1000.0;
    EXPECT_NEAR(r.base_length_km, base_km, 1e-8);
    // The planimeter closes the ring from point n back to point 1. That edge is the base, so
    // taking it off leaves the length along the contour.
    EXPECT_NEAR(r.along_km, perimeter_km - base_km, 1e-7);
    EXPECT_NEAR(r.width_km, area_km2 / (perimeter_km - base_km), 1e-6);

    // Going half the base's length from its start, along its starting azimuth, gives the midpoint
    // on the geodesic, which a mean of the coordinates would not.
    const auto mid = run_tool(geod_direct, {a + " " + exact(base[0][0]) + " " + exact(base[0][2] / 2.0)});
    const std::string m = exact(mid[0][0]) + " " + exact(mid[0][1]);
    std::vector<std::string> to_points;
    for (int k = 1; k <= n; ++k) to_points.push_back(m + " " + exact(p.lat[k]) + " " + exact(p.lon[k]));
    const auto rays = run_tool(geod_inverse, to_points);
    ASSERT_EQ(rays.size(), static_cast<std::size_t>(n));
    std::size_t tip = 0;
    for (std::size_t k = 1; k < rays.size(); ++k) {
      // The strict comparison keeps the first of equally distant points. On the caps two points
      // are about equally far from the midpoint, so this choice matters.
      if (rays[k][2] > rays[tip][2]) tip = k;
    }
    // Rays count from 0 and points from 1, hence the shift by one.
    EXPECT_EQ(r.tip_lon, p.lon[tip + 1]);
    EXPECT_EQ(r.tip_lat, p.lat[tip + 1]);
    EXPECT_NEAR(r.tip_distance_km, rays[tip][2] / 1000.0, 1e-8);
    // The tool gives azimuths from -180 to 180 and the record holds 0 up to 360: -150 becomes 210.
    const double azimuth = rays[tip][0] < 0.0 ? rays[tip][0] + 360.0 : rays[tip][0];
    EXPECT_NEAR(r.axis_azimuth_deg, azimuth, 1e-8);
    EXPECT_GE(r.axis_azimuth_deg, 0.0);
    EXPECT_LT(r.axis_azimuth_deg, 360.0);
    EXPECT_EQ(r.direction, c.direction) << r.axis_azimuth_deg;
    EXPECT_EQ(r.tilt, c.tilt) << r.axis_azimuth_deg;

    float lo = p.lat[1], hi = p.lat[1];
    for (int k = 1; k <= n; ++k) {
      lo = std::min(lo, p.lat[k]);
      hi = std::max(hi, p.lat[k]);
    }
    EXPECT_EQ(r.lat_min, lo);
    EXPECT_EQ(r.lat_max, hi);
    EXPECT_EQ(r.base_start_lon, p.lon[1]);
    EXPECT_EQ(r.base_end_lat, p.lat[n]);
  }
}

// Angle between two directions given as lon/lat, in degrees.
double separation_deg(double lon1, double lat1, double lon2, double lat2) {
  const double d = pi / 180.0;
  const double c =
      std::sin(lat1 * d) * std::sin(lat2 * d) + std::cos(lat1 * d) * std::cos(lat2 * d) * std::cos((lon1 - lon2) * d);
  // Rounding can lift the cosine of two nearly equal directions just above 1, where acos would
  // give NaN.
  return std::acos(std::min(1.0, c)) / d;
}

// A box between two meridians and two parallels, traced densely so that its
// geodesic edges follow the parallels: area and centroid in closed form.
Points box(double west, double east, double south, double north, double step) {
  // Each side leaves its far corner to the next one, except the last, which ends on the starting
  // corner again. The base therefore has no length, and a box of 20 by 20 degrees at a step of
  // 0.02 has 4001 points.
  Points p;
  // The quotient is rounded because it may fall just below a whole number, and truncation would
  // then lose a step.
  const int nlon = static_cast<int>(std::lround((east - west) / step));
  const int nlat = static_cast<int>(std::lround((north - south) / step));
  for (int k = 0; k < nlon; ++k) p.add(west + k * step, south);
  for (int k = 0; k < nlat; ++k) p.add(east, south + k * step);
  for (int k = 0; k < nlon; ++k) p.add(east - k * step, north);
  for (int k = 0; k <= nlat; ++k) p.add(west, north - k * step);
  return p;
}

// Edges in degrees, with east allowed past 180. The flag reverses the order of the points, which
// must change neither area nor centroid.
struct KnownCase {
  const char* name;
  double west, east, south, north;
  bool reversed;
};

TEST(ShapeKnownAnswers, AreaAndCentroidOfBoxes) {
  const KnownCase cases[] = {
      {"nh_box", -30.0, -10.0, 30.0, 50.0, false},
      {"nh_box_across_dateline", 170.0, 190.0, 30.0, 50.0, false},
      {"sh_box_across_dateline_reversed", 170.0, 190.0, -50.0, -30.0, true},
      {"band_along_meridian", 100.0, 100.5, -70.0, 70.0, false},
  };
  for (const KnownCase& c : cases) {
    SCOPED_TRACE(c.name);
    Points p = box(c.west, c.east, c.south, c.north, 0.02);
    if (c.reversed) {
      Points q;
      for (int k = p.last(); k >= 1; --k) q.add(p.lon[k], p.lat[k]);
      p = q;
    }
    const StreamerRecord r = measure(p, c.south < 0.0);
    const double d = pi / 180.0, dl = (c.east - c.west) * d, s = c.south * d, n = c.north * d;
    // For 20 degrees of longitude between 30 and 50 north this is 6370 squared * 0.34907 *
    // 0.26604, about 3.77 million square kilometres.
    const double area = r_km * r_km * dl * (std::sin(n) - std::sin(s));
    EXPECT_NEAR(r.area_km2, area, 2e-5 * area);
    // The centroid is the direction of the summed position vectors: z is the part along the axis,
    // h the part towards the middle meridian. For the band from -70 to 70 the squared sines
    // cancel, so z and the latitude are 0.
    const double z = dl * (std::sin(n) * std::sin(n) - std::sin(s) * std::sin(s)) / 2.0;
    const double h = 2.0 * std::sin(dl / 2.0) * ((n - s) / 2.0 + (std::sin(2 * n) - std::sin(2 * s)) / 4.0);
    const double lat = std::atan2(z, h) / d;
    const double lon = (c.west + c.east) / 2.0;
    // An angle is compared because the middle longitude of the dateline boxes is 180, which the
    // record would hold as -180.
    EXPECT_LT(separation_deg(r.centroid_lon, r.centroid_lat, lon, lat), 1e-3)
        << r.centroid_lon << " " << r.centroid_lat << " vs " << lon << " " << lat;
    EXPECT_GE(r.centroid_lon, -180.0);
    EXPECT_LT(r.centroid_lon, 180.0);
  }
}

TEST(ShapeKnownAnswers, CapsCentreOnThePole) {
  for (const bool southern : {false, true}) {
    for (const bool eastward : {false, true}) {
      const StreamerRecord r = measure(circle(southern ? -60.0 : 60.0, 0.5, eastward), southern);
      const double cap = 2.0 * pi * r_km * r_km * (1.0 - std::sin(60.0 * pi / 180.0));
      EXPECT_NEAR(r.area_km2, cap, 1e-4 * cap);
      // The longitude is left unchecked, since it has no meaning at a pole.
      EXPECT_NEAR(r.centroid_lat, southern ? -90.0 : 90.0, 1e-6);
      // The 0.5 degree gap closed by the base is the whole base.
      EXPECT_NEAR(r.base_length_km, r_km * 0.5 * pi / 180.0 * std::cos(60.0 * pi / 180.0), 1e-3);
      // There are 720 points and so 719 steps of about 27.79 km, nearly 19984 km in all; the
      // remaining step is the base.
      EXPECT_NEAR(r.along_km, 719 * r_km * 0.5 * pi / 180.0 * std::cos(60.0 * pi / 180.0), 0.05);
    }
  }
}

// Streamers of one or two points have no area: finite measures, zero width.
TEST(ShapeDegenerate, OneAndTwoPoints) {
  // With one point both base ends and the tip coincide, so the length along the contour is zero
  // and the width, a quotient by that length, must still come out as 0.
  Points one;
  one.add(10.0, 40.0);
  StreamerRecord r = measure(one, false);
  EXPECT_EQ(r.area_km2, 0.0);
  EXPECT_EQ(r.along_km, 0.0);
  EXPECT_EQ(r.width_km, 0.0);
  EXPECT_EQ(r.tip_distance_km, 0.0);
  EXPECT_EQ(r.axis_azimuth_deg, 0.0);
  EXPECT_NEAR(r.centroid_lon, 10.0, 1e-9);
  EXPECT_NEAR(r.centroid_lat, 40.0, 1e-9);

  Points two;
  two.add(179.0, -40.0);
  // Stored as -179, so the pair is 2 degrees apart across the dateline. A plain mean of the stored
  // longitudes would put the centroid near 0.
  two.add(181.0, -40.0);
  r = measure(two, true);
  EXPECT_EQ(r.area_km2, 0.0);
  EXPECT_EQ(r.width_km, 0.0);
  // The only edge between the two points is also the base.
  EXPECT_NEAR(r.along_km, r.base_length_km, 1e-9);
  EXPECT_TRUE(std::fabs(r.centroid_lon) > 179.99) << r.centroid_lon;
  EXPECT_NEAR(r.centroid_lat, -40.0, 0.01);
  for (double v : {r.centroid_lon, r.centroid_lat, r.tip_distance_km, r.axis_azimuth_deg})
    EXPECT_TRUE(std::isfinite(v));
}

}  // namespace
}  // namespace tonguescan
