#include "raster/mask_ops.h"

#include <algorithm>
#include <cstring>

namespace raster {

namespace {

// Whether any of n bytes is non-zero; an OR over blocks vectorises.
bool any_set(const uint8_t* __restrict p, size_t n) {
  size_t i = 0;
  for (; i + 64 <= n; i += 64) {
    uint8_t acc = 0;
    for (size_t k = 0; k < 64; ++k) acc |= p[i + k];
    if (acc) return true;
  }
  uint8_t acc = 0;
  for (; i < n; ++i) acc |= p[i];
  return acc != 0;
}

}  // namespace

std::optional<Bounds> true_bounds(const Mask& m) {
  const int w = m.width(), h = m.height();
  int y0 = 0;
  while (y0 < h && !any_set(m.row(y0), static_cast<size_t>(w))) ++y0;
  if (y0 == h) return std::nullopt;
  int y1 = h;
  while (!any_set(m.row(y1 - 1), static_cast<size_t>(w))) --y1;
  int x0 = w, x1 = 0;
  for (int y = y0; y < y1; ++y) {
    const uint8_t* row = m.row(y);
    // Only the columns left of x0 and right of x1 can still move the bounds.
    int a = 0;
    while (a < x0 && row[a] == 0) ++a;
    x0 = std::min(x0, a);
    int b = w;
    while (b > x1 && row[b - 1] == 0) --b;
    x1 = std::max(x1, b);
  }
  return Bounds{x0, y0, x1, y1};
}

Mask crop(const Mask& m, const Bounds& box) {
  Mask out(box.width(), box.height(), 0);
  const int cx0 = std::max(box.x0, 0), cx1 = std::min(box.x1, m.width());
  const int cy0 = std::max(box.y0, 0), cy1 = std::min(box.y1, m.height());
  if (cx1 <= cx0 || cy1 <= cy0) return out;
  for (int y = cy0; y < cy1; ++y) {
    std::memcpy(out.at(cx0 - box.x0, y - box.y0), m.at(cx0, y), static_cast<size_t>(cx1 - cx0));
  }
  return out;
}

}  // namespace raster
