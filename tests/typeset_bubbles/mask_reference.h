// Pixel-by-pixel reference versions of the mask operations, for tests that
// check the fast run-based ones against them.
#pragma once

#include <cstdlib>
#include <deque>
#include <random>
#include <vector>

#include "raster/image.h"

namespace mask_reference {

using raster::Mask;

// Floods the clear pixels from the raster's edge through 4-neighbours and sets every pixel the
// flood misses, so set pixels stay set and enclosed clear ones join them.
inline Mask ref_fill_holes(const Mask& m) {
  const int w = m.width(), h = m.height();
  Mask outside(w, h);
  std::deque<std::pair<int, int>> q;
  // Marking a pixel when it is queued, not when it is popped, lets it enter the queue only once;
  // corners, seeded by both edge loops, rely on this.
  auto seed = [&](int x, int y) {
    if (!m.get(x, y) && !outside.get(x, y)) {
      outside.set(x, y, true);
      q.emplace_back(x, y);
    }
  };
  for (int x = 0; x < w; ++x) seed(x, 0), seed(x, h - 1);
  for (int y = 0; y < h; ++y) seed(0, y), seed(w - 1, y);
  while (!q.empty()) {
    auto [x, y] = q.front();
    q.pop_front();
    const int dx[] = {1, -1, 0, 0}, dy[] = {0, 0, 1, -1};
    for (int k = 0; k < 4; ++k)
      if (m.contains(x + dx[k], y + dy[k])) seed(x + dx[k], y + dy[k]);
  }
  Mask out(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) out.set(x, y, !outside.get(x, y));
  return out;
}

// Erodes or dilates by the 3 x 3 square into a separate mask, so every read sees the input.
// Erosion followed by dilation is an opening: a 3 x 3 block shrinks to its centre and comes back,
// while a one-pixel thread vanishes.
inline Mask ref_square3(const Mask& m, bool erode) {
  Mask out(m.width(), m.height());
  for (int y = 0; y < m.height(); ++y)
    for (int x = 0; x < m.width(); ++x) {
      bool all = true, any = false;
      for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
          // Beyond the raster counts as clear, so erosion always clears the outermost rows and
          // columns.
          bool v = m.contains(x + dx, y + dy) && m.get(x + dx, y + dy);
          all = all && v;
          any = any || v;
        }
      out.set(x, y, erode ? all : any);
    }
  return out;
}

// Labels by flood fill started at each unlabelled pixel in scan order.
inline std::vector<int> ref_labels(const Mask& m, int& count) {
  const int w = m.width(), h = m.height();
  std::vector<int> lab(static_cast<size_t>(w) * h, 0);
  count = 0;
  // Labels run from 1 in the order of each component's first pixel, top row first, then leftmost;
  // 0 means clear.
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      if (!m.get(x, y) || lab[static_cast<size_t>(y) * w + x]) continue;
      ++count;
      std::deque<std::pair<int, int>> q{{x, y}};
      lab[static_cast<size_t>(y) * w + x] = count;
      while (!q.empty()) {
        auto [px, py] = q.front();
        q.pop_front();
        const int dx[] = {1, -1, 0, 0}, dy[] = {0, 0, 1, -1};
        for (int k = 0; k < 4; ++k) {
          int nx = px + dx[k], ny = py + dy[k];
          if (m.contains(nx, ny) && m.get(nx, ny) && !lab[static_cast<size_t>(ny) * w + nx]) {
            lab[static_cast<size_t>(ny) * w + nx] = count;
            q.emplace_back(nx, ny);
          }
        }
      }
    }
  return lab;
}

// Random masks with blobs, rings (so that there are holes), threads and specks.
inline Mask random_mask(std::mt19937& rng, int w, int h) {
  Mask m(w, h);
  std::uniform_int_distribution<int> X(0, w - 1), Y(0, h - 1), R(1, 9), kind(0, 3);
  for (int k = 0; k < 14; ++k) {
    int cx = X(rng), cy = Y(rng), r = R(rng), t = kind(rng);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        int d2 = (x - cx) * (x - cx) + (y - cy) * (y - cy);
        if (t == 0 && d2 <= r * r) m.set(x, y, true);
        // Integer halving decides the hole: r = 9 keeps 16 <= d2 <= 81, r = 2 leaves only the
        // centre clear, and r = 1 gives a disc without a hole.
        if (t == 1 && d2 <= r * r && d2 >= (r / 2) * (r / 2)) m.set(x, y, true);
        if (t == 2 && y == cy && std::abs(x - cx) <= 2 * r) m.set(x, y, true);
      }
    if (t == 3) m.set(cx, cy, true);
  }
  return m;
}

// `grow` times: dilate by the 3 x 3 square, then drop the dark pixels.
inline Mask ref_erase_mask(const Mask& strict, const Mask& dark, int grow) {
  // Holes are filled once, before any growth, so with grow = 0 dark pixels inside the filled area
  // stay set.
  Mask a = ref_fill_holes(strict);
  for (int k = 0; k < grow; ++k) {
    // Dark pixels must go after every step, not once at the end, or growth would pass through a
    // dark stroke. The square still slips between two dark pixels that touch only diagonally. Both
    // masks need the same size, since they share the byte index.
    a = ref_square3(a, false);
    for (size_t i = 0; i < a.byte_count(); ++i)
      if (dark.data()[i]) a.data()[i] = 0;
  }
  return a;
}

}  // namespace mask_reference
