#pragma once
// What one run found, as the code that reads its results sees it: the
// measures, the climatology's field grid and the Python binding. They read
// it here instead of the run's working arrays, whose copies, rotations and
// sign conventions are the detection's own business.
//
// The contour is the closed one, entries 1..m as the gridding received it
// (rotated to its first unlabelled entry, numbered, southern latitudes
// negative); entries count from 1, as in the algorithms, and the arrays
// handed on for them keep slot 0 unused.
#include <cstdint>
#include <span>
#include <vector>

#include "driver/run.hpp"
#include "driver/variant.hpp"

namespace tonguescan {

// The number of streamers of a detected contour: they are numbered 1, 2,
// ... along it, so the count is its largest label (0: none).
int streamer_count(const Run& run);

class DetectedContour {
 public:
  // After detect_and_grid (or a whole run of the program). The view reads
  // `run`, which must outlive it and stay unchanged.
  DetectedContour(const Variant& v, const Run& run);

  const Variant& variant() const { return v_; }
  const Run& run() const { return run_; }
  // m, the entries of the closed contour (0 for a run without points).
  int entries() const { return run_.m; }
  bool southern() const { return run_.southern; }
  int streamers() const { return streamers_; }

  // Entry k, 1 <= k <= entries().
  float lon(int k) const { return run_.contour.s_lon[static_cast<std::size_t>(k)]; }
  float lat(int k) const { return lat_[static_cast<std::size_t>(k)]; }
  std::int32_t label(int k) const { return run_.contour.label[static_cast<std::size_t>(k)]; }

  // The same from slot 1 (slot 0 unused), for algorithms that count so.
  // The latitudes are signed; the polar-plane coordinates x, y are those
  // the gridding took.
  const float* lon_from_1() const { return run_.contour.s_lon.data(); }
  const float* lat_from_1() const { return lat_.data(); }
  const float* x_from_1() const { return run_.contour.x.data(); }
  const float* y_from_1() const { return run_.contour.y.data(); }
  const std::int32_t* labels_from_1() const { return run_.contour.label.data(); }

  // The run's grid, nx * ny cells (longitude fastest from -180, latitude
  // from -90), as the program writes it.
  std::span<const float> grid() const;

  // The streamer number of each of the run's input points, one per entry
  // of `labels` (labels[0] is point 1), the rotation undone. False when the contour does not map back
  // to the points: a change of the detection's layout, to be reported
  // rather than mislabelled.
  bool point_labels(std::span<std::int32_t> labels) const;

 private:
  const Variant& v_;
  const Run& run_;
  std::vector<float> lat_;  // 0..m, signed
  int streamers_ = 0;
};

}  // namespace tonguescan
