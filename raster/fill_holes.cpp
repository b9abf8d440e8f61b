#include "raster/fill_holes.h"

#include <algorithm>
#include <cstring>

#include "raster/flood_fill.h"

namespace raster {

namespace {

constexpr uint8_t kReached = 2;  // false pixel that reaches the border

}  // namespace

size_t fill_holes_within(Mask& m, const Bounds& box_in) {
  const Bounds b{std::max(0, box_in.x0), std::max(0, box_in.y0), std::min(m.width(), box_in.x1),
                 std::min(m.height(), box_in.y1)};
  if (b.x1 <= b.x0 || b.y1 <= b.y0) return 0;
  const int bw = b.width(), bh = b.height();
  // Local coordinates inside the box.
  auto px = [&](int x, int y) -> uint8_t& { return *m.at(b.x0 + x, b.y0 + y); };
  auto open = [&](int x, int y) { return px(x, y) == 0; };
  auto fill = [&](int y, int x0, int x1) { std::memset(&px(x0, y), kReached, static_cast<size_t>(x1 - x0)); };
  // Flood the false pixels from every false pixel of the box's border.
  size_t reached = 0;
  for (int x = 0; x < bw; ++x) {
    reached += flood_fill_4(bw, bh, x, 0, open, fill).count;
    reached += flood_fill_4(bw, bh, x, bh - 1, open, fill).count;
  }
  for (int y = 1; y + 1 < bh; ++y) {
    reached += flood_fill_4(bw, bh, 0, y, open, fill).count;
    reached += flood_fill_4(bw, bh, bw - 1, y, open, fill).count;
  }
  // Unreached false pixels are holes; reached ones turn false again.
  for (int y = 0; y < bh; ++y) {
    uint8_t* __restrict row = &px(0, y);
    const int n = bw;
    for (int x = 0; x < n; ++x) row[x] = row[x] != kReached;
  }
  return static_cast<size_t>(bw) * static_cast<size_t>(bh) - reached;
}

Mask fill_holes(const Mask& m) {
  Mask out = m;
  fill_holes_within(out, Bounds{0, 0, m.width(), m.height()});
  return out;
}

}  // namespace raster
