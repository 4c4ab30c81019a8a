#include "extraction/marching_squares.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>

#include "driver/run_storage.hpp"
#include "extraction/sphere.hpp"

namespace tonguescan::extraction {
namespace {

enum : std::uint8_t { below = 0, above = 1, missing = 2 };

// Cell-local edges in counter-clockwise order: edge k runs from corner k to
// corner k + 1 (corners 0 = SW, 1 = SE, 2 = NE, 3 = NW).
enum Edge { south = 0, east = 1, north = 2, west = 3 };

// The tracer's working arrays, kept by each thread from one contour to the
// next: for a field of a few hundred thousand points they are hundreds of
// kilobytes, and where the allocator hands freed memory back to the system
// at once (as Dask's worker processes set it up to) every contour would
// fault them in again, a fifth of a run's time. Each is fully written
// before it is read (value and state over the rows traced, visited zeroed),
// so what an earlier contour left in them does not matter.
struct TracerBuffers {
  std::vector<double> value;
  std::vector<std::uint8_t> state, visited;
};

TracerBuffers& thread_buffers() {
  thread_local TracerBuffers buffers;
  return buffers;
}

class Tracer {
 public:
  ~Tracer() {
    home_.value = std::move(value_);
    home_.state = std::move(state_);
    home_.visited = std::move(visited_);
  }
  Tracer(const Tracer&) = delete;
  Tracer& operator=(const Tracer&) = delete;

  Tracer(const HorizontalField& field, double threshold, Hemisphere hem)
      : grid_(*field.grid), threshold_(threshold), nx_(static_cast<long>(grid_.nx())) {
    const long ny = static_cast<long>(grid_.ny());
    j0_ = ny;
    j1_ = -1;
    for (long j = 0; j < ny; ++j) {
      double lat = grid_.lat[static_cast<std::size_t>(j)];
      bool in = hem == Hemisphere::north ? lat > 0.0 : lat < 0.0;
      if (in) {
        if (j < j0_) j0_ = j;
        j1_ = j;
      }
    }
    rows_ = j1_ - j0_ + 1;
    if (rows_ < 2) {
      rows_ = 0;
      return;
    }
    ncx_ = grid_.periodic ? nx_ : nx_ - 1;
    size_for_reuse(value_, static_cast<std::size_t>(rows_ * nx_));
    size_for_reuse(state_, value_.size());
    for (long r = 0; r < rows_; ++r) {
      const long j = j0_ + r;
      double* row = &value_[static_cast<std::size_t>(r * nx_)];
      for (long i = 0; i < nx_; ++i) row[i] = field.at(static_cast<std::size_t>(i), static_cast<std::size_t>(j));
      if (std::fabs(grid_.lat[static_cast<std::size_t>(j)]) == 90.0) {
        double sum = 0.0;
        long count = 0;
        for (long i = 0; i < nx_; ++i)
          if (!std::isnan(row[i])) sum += row[i], ++count;
        if (count > 0)
          for (long i = 0; i < nx_; ++i)
            if (!std::isnan(row[i])) row[i] = sum / static_cast<double>(count);
      }
      for (long i = 0; i < nx_; ++i)
        state_[static_cast<std::size_t>(r * nx_ + i)] =
            std::isnan(row[i]) ? missing : (row[i] > threshold_ ? above : below);
    }
    h_count_ = rows_ * ncx_;
    size_for_reuse(visited_, static_cast<std::size_t>(h_count_ + (rows_ - 1) * nx_));
    std::fill(visited_.begin(), visited_.end(), std::uint8_t{0});
  }

  std::vector<ClosedLine> all_closed() {
    std::vector<ClosedLine> out;
    if (rows_ == 0) return out;
    for (long e = 0; e < static_cast<long>(visited_.size()); ++e) {
      if (visited_[static_cast<std::size_t>(e)] || !crossed(e)) continue;
      ClosedLine line;
      if (trace(e, line)) out.push_back(std::move(line));
    }
    return out;
  }

 private:
  std::uint8_t st(long i, long r) const { return state_[static_cast<std::size_t>(r * nx_ + wrap(i))]; }
  double val(long i, long r) const { return value_[static_cast<std::size_t>(r * nx_ + wrap(i))]; }
  long wrap(long i) const { return i >= nx_ ? i - nx_ : (i < 0 ? i + nx_ : i); }
  double lon_of(long i) const {
    return i >= nx_ ? grid_.lon[static_cast<std::size_t>(i - nx_)] + 360.0 : grid_.lon[static_cast<std::size_t>(i)];
  }
  double lat_of(long r) const { return grid_.lat[static_cast<std::size_t>(j0_ + r)]; }

  long h_id(long i, long r) const { return r * ncx_ + i; }
  long v_id(long i, long r) const { return h_count_ + r * nx_ + wrap(i); }

  // The two nodes of an edge: (ia, ra) and (ib, rb), a the lower index.
  void nodes(long e, long& ia, long& ra, long& ib, long& rb) const {
    if (e < h_count_) {
      ra = rb = e / ncx_;
      ia = e % ncx_;
      ib = ia + 1;
    } else {
      long k = e - h_count_;
      ra = k / nx_;
      rb = ra + 1;
      ia = ib = k % nx_;
    }
  }

  bool crossed(long e) const {
    long ia, ra, ib, rb;
    nodes(e, ia, ra, ib, rb);
    std::uint8_t a = st(ia, ra), b = st(ib, rb);
    return a != missing && b != missing && a != b;
  }

  void point(long e, double& lon, double& lat) const {
    long ia, ra, ib, rb;
    nodes(e, ia, ra, ib, rb);
    double fa = val(ia, ra), fb = val(ib, rb);
    double t = (threshold_ - fa) / (fb - fa);
    double lona = lon_of(ia), lonb = lon_of(ib), lata = lat_of(ra), latb = lat_of(rb);
    lon = lona + t * (lonb - lona);
    lat = lata + t * (latb - lata);
  }

  bool cell_valid(long i, long r) const {
    if (r < 0 || r >= rows_ - 1) return false;
    if (i < 0 || i >= ncx_) return false;
    return st(i, r) != missing && st(i + 1, r) != missing && st(i + 1, r + 1) != missing && st(i, r + 1) != missing;
  }

  long edge_id(long i, long r, int edge) const {
    switch (edge) {
      case south: return h_id(i, r);
      case north: return h_id(i, r + 1);
      case west: return v_id(i, r);
      default: return v_id(i + 1, r);
    }
  }

  // Exit edge of cell (i, r) entered through `entry`.
  int exit_edge(long i, long r, int entry) const {
    std::uint8_t c[4] = {st(i, r), st(i + 1, r), st(i + 1, r + 1), st(i, r + 1)};
    int entries = 0, exits = 0, first_exit = -1;
    for (int k = 0; k < 4; ++k) {
      if (c[k] == above && c[(k + 1) % 4] == below) ++entries;
      if (c[k] == below && c[(k + 1) % 4] == above) {
        ++exits;
        if (first_exit < 0) first_exit = k;
      }
    }
    if (entries == 1) return first_exit;
    // Saddle: decided by the mean of the four corners.
    double mean = (val(i, r) + val(i + 1, r) + val(i + 1, r + 1) + val(i, r + 1)) / 4.0;
    bool centre_above = mean > threshold_;
    if (c[0] == above) {  // corners 0 and 2 above; entries 0, 2; exits 1, 3
      if (centre_above) return entry == south ? east : west;
      return entry == south ? west : east;
    }
    // corners 1 and 3 above; entries 1, 3; exits 0, 2
    if (centre_above) return entry == west ? south : north;
    return entry == east ? south : north;
  }

  // Follows the line from crossed edge `start`; true (and `line` filled)
  // when it closes.
  bool trace(long start, ClosedLine& line) {
    visited_[static_cast<std::size_t>(start)] = 1;
    long ia, ra, ib, rb;
    nodes(start, ia, ra, ib, rb);
    long ci, cr;
    int entry;
    if (start < h_count_) {
      if (st(ia, ra) == above)
        ci = ia, cr = ra, entry = south;
      else
        ci = ia, cr = ra - 1, entry = north;
    } else {
      if (st(ia, ra) == above)
        ci = ia - 1, cr = ra, entry = east;
      else
        ci = ia, cr = ra, entry = west;
    }
    if (grid_.periodic) ci = wrap(ci);
    double lon, lat;
    point(start, lon, lat);
    line.lon.push_back(lon);
    line.lat.push_back(lat);
    double winding = 0.0;
    for (;;) {
      if (!cell_valid(ci, cr)) return false;
      int x = exit_edge(ci, cr, entry);
      long e = edge_id(ci, cr, x);
      double nlon, nlat;
      point(e, nlon, nlat);
      winding += step_deg(line.lon.back(), nlon);
      if (e == start) break;
      if (visited_[static_cast<std::size_t>(e)]) return false;
      visited_[static_cast<std::size_t>(e)] = 1;
      line.lon.push_back(nlon);
      line.lat.push_back(nlat);
      switch (x) {
        case south: --cr, entry = north; break;
        case north: ++cr, entry = south; break;
        case west: --ci, entry = east; break;
        default: ++ci, entry = west; break;
      }
      if (grid_.periodic) ci = wrap(ci);
    }
    line.winding_deg = winding;
    return true;
  }

  static double step_deg(double from, double to) {
    double d = to - from;
    if (d > 180.0) d -= 360.0;
    if (d <= -180.0) d += 360.0;
    return d;
  }

  const LonLatGrid& grid_;
  double threshold_;
  long nx_, ncx_ = 0, j0_ = 0, j1_ = 0, rows_ = 0, h_count_ = 0;
  // Taken from the thread's buffers for the tracer's life and given back
  // after: the tracing loops work on members of their own, as fast as
  // vectors made for each contour.
  TracerBuffers& home_ = thread_buffers();
  std::vector<double> value_ = std::move(home_.value);
  std::vector<std::uint8_t> state_ = std::move(home_.state), visited_ = std::move(home_.visited);
};

}  // namespace

std::vector<ClosedLine> closed_lines(const HorizontalField& field, double threshold, Hemisphere hem) {
  return Tracer(field, threshold, hem).all_closed();
}

double closed_length_km(const ClosedLine& line) {
  double total = 0.0;
  const std::size_t n = line.size();
  for (std::size_t k = 0; k < n; ++k) {
    std::size_t next = k + 1 == n ? 0 : k + 1;
    total += great_circle_km(line.lon[k], line.lat[k], line.lon[next], line.lat[next]);
  }
  return total;
}

std::optional<ClosedLine> polar_contour(const HorizontalField& field, double threshold, Hemisphere hem) {
  std::optional<ClosedLine> best;
  double best_km = -1.0;
  for (ClosedLine& line : closed_lines(field, threshold, hem)) {
    if (std::fabs(line.winding_deg) < 180.0) continue;
    double km = closed_length_km(line);
    if (km > best_km) {
      best_km = km;
      best = std::move(line);
    }
  }
  if (best && best->winding_deg < 0.0) {
    // Reverse, keeping the first point first.
    std::reverse(best->lon.begin() + 1, best->lon.end());
    std::reverse(best->lat.begin() + 1, best->lat.end());
    best->winding_deg = -best->winding_deg;
  }
  return best;
}

}  // namespace tonguescan::extraction
