#include "raster/inscribed_rect.h"

#include <vector>

#include "raster/mask_ops.h"

namespace raster {

// Only the bounds of the true cells are swept: outside them every counter is 0,
// rectangles there have area 0, and inside them the pops happen in the same
// order as in a sweep of the whole raster, so ties resolve identically.
InscribedRect largest_inscribed_rect(const Mask& m) {
  const std::optional<Bounds> tb = true_bounds(m);
  InscribedRect best;
  if (!tb) return best;
  const int bx0 = tb->x0, bw = tb->width();
  std::vector<int> counter(static_cast<size_t>(bw) + 1, 0);  // the last one stays 0
  std::vector<int> st_start(static_cast<size_t>(bw) + 1), st_height(static_cast<size_t>(bw) + 1);
  long long best_area = 0;
  for (int y = tb->y0; y < tb->y1; ++y) {
    const uint8_t* __restrict row = m.row(y) + bx0;
    int* __restrict c = counter.data();
    const int n = bw;
    for (int x = 0; x < n; ++x) c[x] = row[x] ? c[x] + 1 : 0;
    int sp = 0;
    for (int x = 0; x <= bw; ++x) {
      const int cur = c[x];
      int start = x;
      while (sp > 0 && st_height[static_cast<size_t>(sp - 1)] >= cur) {
        --sp;
        const int sx = st_start[static_cast<size_t>(sp)], sh = st_height[static_cast<size_t>(sp)];
        const long long area = static_cast<long long>(sh) * (x - sx);
        if (area > best_area) {
          best_area = area;
          best = {y - sh + 1, bx0 + sx, sh, x - sx};
        }
        start = sx;
      }
      st_start[static_cast<size_t>(sp)] = start;
      st_height[static_cast<size_t>(sp)] = cur;
      ++sp;
    }
  }
  return best;
}

}  // namespace raster
