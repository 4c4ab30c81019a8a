#pragma once
// A field with the structure of a potential-vorticity map with breaking
// waves (polar vortex, long thin tongues both ways, both hemispheres), made
// in memory for the benchmarks: the same shape as the tests' field makers.

#include <cmath>
#include <cstddef>
#include <vector>

#include "extraction/lonlat_grid.hpp"

namespace tonguescan::bench {

inline extraction::LonLatGrid global_grid(std::size_t nx, std::size_t ny) {
  extraction::LonLatGrid g;
  for (std::size_t i = 0; i < nx; ++i) g.lon.push_back(360.0 * static_cast<double>(i) / static_cast<double>(nx));
  for (std::size_t j = 0; j < ny; ++j)
    g.lat.push_back(-90.0 + 180.0 * static_cast<double>(j) / static_cast<double>(ny - 1));
  g.periodic = true;
  return g;
}

// Values of step `phase_deg` (the waves travel eastward with it).
inline void breaking_waves(const extraction::LonLatGrid& g, double phase_deg, std::vector<double>& out) {
  const double in_lon[3] = {-120.0, 10.0, 95.0}, in_reach[3] = {28.0, 32.0, 25.0};
  const double out_lon[2] = {60.0, -30.0}, out_reach[2] = {22.0, 20.0};
  out.resize(g.nx() * g.ny());
  std::vector<double> edge_n(g.nx()), edge_s(g.nx());
  for (std::size_t i = 0; i < g.nx(); ++i) {
    for (int hem = 0; hem < 2; ++hem) {
      double shift = hem ? 37.0 : 0.0, edge = 62.0;
      auto d = [&](double c) { return std::remainder(g.lon[i] - (c + phase_deg + shift), 360.0); };
      for (int k = 0; k < 3; ++k) edge -= in_reach[k] * std::exp(-std::pow(d(in_lon[k]) / 5.0, 2));
      for (int k = 0; k < 2; ++k) edge += out_reach[k] * std::exp(-std::pow(d(out_lon[k]) / 5.0, 2));
      (hem ? edge_s : edge_n)[i] = edge;
    }
  }
  for (std::size_t j = 0; j < g.ny(); ++j)
    for (std::size_t i = 0; i < g.nx(); ++i) {
      double lat = g.lat[j];
      double edge = lat >= 0.0 ? edge_n[i] : edge_s[i];
      out[j * g.nx() + i] = std::abs(lat) == 90.0 ? 1.0 : std::tanh((std::abs(lat) - edge) / 3.0);
    }
}

}  // namespace tonguescan::bench
