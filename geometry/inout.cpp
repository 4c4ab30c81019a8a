#include "geometry/inout.hpp"

#include <cmath>

#include "geometry/constants.hpp"
#include "geometry/geometry.hpp"

namespace tonguescan {

void check_point_inout(int& flag, float px, float py, const float* xc, const float* yc, int n, float maxseg) {
  float sum = 0.0f;
  int i = 1;
  do {
    const float dx = fabsf(xc[i] - px);
    const float dy = fabsf(yc[i] - py);
    const float m = dy > dx ? dy : dx;
    long s = 1;
    if (m > 2.0f) {
      const float q = (m - 2.0f) / maxseg;
      if (!std::isfinite(q)) {
        s = 1;  // maxseg = 0: infinity does not round to a positive stride
      } else if (q >= static_cast<float>(n)) {
        s = n;  // clipped to the last point below; spares lroundf an out-of-range value
      } else {
        s = lroundf(q);
        if (!(s > 0)) s = 1;
      }
    }
    if (i + s >= n) s = n - i;
    const int next = i + static_cast<int>(s);
    float angle;
    getangle(xc[i] - px, yc[i] - py, xc[next] - px, yc[next] - py, angle);
    sum = angle + sum;
    i = next;
  } while (i < n);
  flag = fabsf(sum) < winding_split_deg ? 0 : 1;
}

void check_line_inout(int& flag, float x1, float y1, float x2, float y2, const float* xc, const float* yc, int n,
                      float maxseg, ChordSide side) {
  const int wrong = side == ChordSide::inside ? 0 : 1;
  for (int i = 1; i <= 20; ++i) {
    const float t = static_cast<float>(i) / 21.0f;
    const float px = t * (x2 - x1) + x1;
    const float py = t * (y2 - y1) + y1;
    int point_flag = 0;
    check_point_inout(point_flag, px, py, xc, yc, n, maxseg);
    if (point_flag == wrong) {
      flag = 0;
      return;
    }
  }
  flag = 1;
}

}  // namespace tonguescan
