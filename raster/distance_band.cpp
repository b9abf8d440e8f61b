#include "raster/distance_band.h"

#include <algorithm>
#include <cstdint>
#include <type_traits>
#include <vector>

namespace raster {
namespace {

// `up` holds, per pixel, the distance down its column to the nearest unset
// pixel at or below it, capped at `cap` (= radius + 1, "none within reach").
// It may be the output's own storage: row y of it is read before row y of the
// output is written.
template <class T>
void band_impl(const Mask& m, int radius, T* __restrict up, Mask& out) {
  const int w = m.width(), h = m.height();
  const size_t sw = static_cast<size_t>(w);
  const int cap = radius + 1;
  // Reaches fit 16 bits whenever the distances fit 8.
  using R = std::conditional_t<sizeof(T) == 1, int16_t, int32_t>;

  for (int y = h - 1; y >= 0; --y) {
    const uint8_t* __restrict mr = m.row(y);
    T* __restrict u = up + static_cast<size_t>(y) * sw;
    if (y == h - 1) {
      for (int x = 0; x < w; ++x) u[x] = static_cast<T>(mr[x] ? cap : 0);
    } else {
      const T* __restrict below = u + sw;
      for (int x = 0; x < w; ++x) {
        const int v = std::min<int>(below[x] + 1, cap);
        u[x] = static_cast<T>(mr[x] ? v : 0);
      }
    }
  }

  // reach[d] = the largest k with k^2 + d^2 <= radius^2, for vertical
  // distance d; -1 when d is beyond the radius.
  std::vector<R> reach(static_cast<size_t>(cap) + 1, -1);
  {
    const int64_t r2 = static_cast<int64_t>(radius) * radius;
    int64_t k = radius;
    for (int d = 0; d <= radius; ++d) {
      while (k * k + static_cast<int64_t>(d) * d > r2) --k;
      reach[static_cast<size_t>(d)] = static_cast<R>(k);
    }
  }

  std::vector<T> down(sw, static_cast<T>(cap));
  std::vector<R> src(sw), fwd(sw);
  for (int y = 0; y < h; ++y) {
    const uint8_t* __restrict mr = m.row(y);
    const T* __restrict u = up + static_cast<size_t>(y) * sw;
    T* __restrict dn = down.data();
    R* __restrict s = src.data();
    for (int x = 0; x < w; ++x) {
      const int v = std::min<int>(dn[x] + 1, cap);
      dn[x] = static_cast<T>(mr[x] ? v : 0);
      s[x] = reach[std::min<int>(dn[x], u[x])];
    }
    // A column c' covers column c when |c - c'| <= reach of c'; sweep the
    // largest remaining reach from the left, then from the right.
    R* __restrict f = fwd.data();
    int r = -1;
    for (int x = 0; x < w; ++x) {
      r = std::max(r - 1, static_cast<int>(s[x]));
      f[x] = static_cast<R>(r);
    }
    uint8_t* __restrict o = out.row(y);
    r = -1;
    for (int x = w - 1; x >= 0; --x) {
      r = std::max(r - 1, static_cast<int>(s[x]));
      o[x] = static_cast<uint8_t>(mr[x] && (r >= 0 || f[x] >= 0));
    }
  }
}

}  // namespace

Mask inner_band(const Mask& m, int radius) {
  Mask out(m.width(), m.height());
  if (radius < 1 || m.empty()) return out;
  // No two pixels are farther apart than w + h, so a larger radius changes nothing.
  radius = std::min(radius, m.width() + m.height());
  if (radius < 255) {
    band_impl<uint8_t>(m, radius, out.data(), out);
  } else if (radius < 65535) {
    std::vector<uint16_t> up(m.pixel_count());
    band_impl<uint16_t>(m, radius, up.data(), out);
  } else {
    std::vector<uint32_t> up(m.pixel_count());
    band_impl<uint32_t>(m, radius, up.data(), out);
  }
  return out;
}

}  // namespace raster
