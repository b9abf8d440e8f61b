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
  // Runs are filled as soon as they are found, so every open pixel is tested
  // once (plus the cheap failing tests of already filled neighbours); a
  // stacked run only remains to have its two neighbour rows scanned.
  // A filled run whose neighbour rows remain to be scanned. The run was found
  // from the parent row py (or none: py = -1) while scanning columns
  // px0 .. px1 - 1 of it, which are filled already and need no second look.
  struct Span {
    int y, x0, x1, py, px0, px1;
  };
  std::vector<Span> stack;
  int bx0 = x, bx1 = x + 1, by0 = y, by1 = y + 1;
  int fx = x, fy = y;
  // Fills the maximal open run through columns a .. b - 1 of row ry, where
  // those columns are known to be open; returns its end.
  auto take = [&](int ry, int a, int b, int py, int pl, int pr) {
    while (a > 0 && open(a - 1, ry)) --a;
    while (b < width && open(b, ry)) ++b;
    fill(ry, a, b);
    res.count += static_cast<size_t>(b - a);
    bx0 = std::min(bx0, a);
    bx1 = std::max(bx1, b);
    if (ry < by0) by0 = ry;
    if (ry + 1 > by1) by1 = ry + 1;
    if (ry < fy || (ry == fy && a < fx)) {
      fy = ry;
      fx = a;
    }
    stack.push_back({ry, a, b, py, pl, pr});
    return b;
  };
  // Takes every open run of row ny that meets columns l .. r - 1 of row sy.
  auto scan = [&](int ny, int l, int r, int sy, int sl, int sr) {
    int cx = l;
    while (cx < r) {
      while (cx < r && !open(cx, ny)) ++cx;
      if (cx >= r) break;
      const int a = cx;
      while (cx < r && open(cx, ny)) ++cx;
      cx = take(ny, a, cx, sy, sl, sr);
    }
  };
  take(y, x, x + 1, -1, 0, 0);
  while (!stack.empty()) {
    const Span s = stack.back();
    stack.pop_back();
    // Neighbours sharing an edge: the same columns of the rows above and below.
    for (const int ny : {s.y - 1, s.y + 1}) {
      if (ny < 0 || ny >= height) continue;
      if (ny != s.py) {
        scan(ny, s.x0, s.x1, s.y, s.x0, s.x1);
      } else {  // only where the run reaches past its parent's columns
        scan(ny, s.x0, std::min(s.x1, s.px0), s.y, s.x0, s.x1);
        scan(ny, std::max(s.x0, s.px1), s.x1, s.y, s.x0, s.x1);
      }
    }
  }
  res.bounds = {bx0, by0, bx1, by1};
  res.first_x = fx;
  res.first_y = fy;
  return res;
}

}  // namespace raster
