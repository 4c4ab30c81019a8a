#pragma once
// A closed plane contour for the point tests, counted from 1 (slot 0
// unused), last point = first, as the walks take it.

#include <cmath>
#include <vector>

namespace tonguescan::testing {

struct Ring {
  std::vector<float> x{0.0f}, y{0.0f};

  void add(float px, float py) {
    x.push_back(px);
    y.push_back(py);
  }
  void close() { add(x[1], y[1]); }
  int n() const { return static_cast<int>(x.size()) - 1; }
  // The longest step, in the single precision the programs compute it in.
  float maxseg() const {
    float m = 0.0f;
    for (int k = 1; k < n(); ++k) {
      const float s = sqrtf((x[k + 1] - x[k]) * (x[k + 1] - x[k]) + (y[k + 1] - y[k]) * (y[k + 1] - y[k]));
      if (s > m) m = s;
    }
    return m;
  }
};

}  // namespace tonguescan::testing
