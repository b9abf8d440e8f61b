// Scanline flood fill of one 4-connected component, over any pixel test.
// Costs the size of the component (plus its one-pixel rim), never the page.
#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

#include "raster/image.h"

namespace raster {

// What a fill reached: the number of pixels, their bounds (exclusive ends) and
// the component's first pixel in row-by-row scan order (top row, leftmost).
struct FloodResult {
  size_t count = 0;
  Bounds bounds;
  int first_x = 0, first_y = 0;
};

// Fills the component of (x, y) in a width x height grid. `open(px, py)` says
// whether a pixel may still be filled (inside the area and not yet filled);
// `fill(py, x0, x1)` marks columns x0 .. x1 - 1 of row py as filled, after
// which `open` must be false for them. Nothing is filled when (x, y) lies
// outside the grid or is not open (count 0). Neighbours are the four pixels
// sharing an edge.
template <class Open, class Fill>
FloodResult flood_fill_4(int width, int height, int x, int y, Open&& open, Fill&& fill) {
  FloodResult res;
  if (x < 0 || y < 0 || x >= width || y >= height || !open(x, y)) return res;
  struct Seed {
    int x, y;
  };
  std::vector<Seed> stack;
  stack.push_back({x, y});
  int bx0 = x, bx1 = x + 1, by0 = y, by1 = y + 1;
  int fx = x, fy = y;
  // Pushes one seed per open run of row ny within columns l .. r - 1.
  auto scan = [&](int ny, int l, int r) {
    int cx = l;
    while (cx < r) {
      while (cx < r && !open(cx, ny)) ++cx;
      if (cx >= r) break;
      stack.push_back({cx, ny});
      while (cx < r && open(cx, ny)) ++cx;
    }
  };
  while (!stack.empty()) {
    const Seed s = stack.back();
    stack.pop_back();
    if (!open(s.x, s.y)) continue;  // filled since it was pushed
    int l = s.x, r = s.x + 1;
    while (l > 0 && open(l - 1, s.y)) --l;
    while (r < width && open(r, s.y)) ++r;
    fill(s.y, l, r);
    res.count += static_cast<size_t>(r - l);
    bx0 = std::min(bx0, l);
    bx1 = std::max(bx1, r);
    by0 = std::min(by0, s.y);
    by1 = std::max(by1, s.y + 1);
    if (s.y < fy || (s.y == fy && l < fx)) {
      fy = s.y;
      fx = l;
    }
    // Neighbours sharing an edge: columns l .. r - 1 of the rows above and below.
    if (s.y > 0) scan(s.y - 1, l, r);
    if (s.y + 1 < height) scan(s.y + 1, l, r);
  }
  res.bounds = {bx0, by0, bx1, by1};
  res.first_x = fx;
  res.first_y = fy;
  return res;
}

}  // namespace raster
