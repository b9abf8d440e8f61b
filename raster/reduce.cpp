/*
 * Shrinks an image in one pass over its rows: the rows of each block are summed into one set of
 * totals per output column, and these are divided only once the block row is complete, so each
 * channel is rounded a single time.
 */
#include "raster/reduce.h"

#include <algorithm>
#include <vector>

namespace raster {

RgbaImage reduce_box_alpha_weighted(const RgbaImage& src, int factor) {
  if (factor <= 1) return src;
  const int w = src.width(), h = src.height();
  const int ow = (w + factor - 1) / factor, oh = (h + factor - 1) / factor;
  RgbaImage out(ow, oh);
  // Per output column: sums of c * a (3), a, and plain c (3) over the block rows.
  std::vector<uint64_t> acc(static_cast<size_t>(ow) * 7);
  for (int oy = 0; oy < oh; ++oy) {
    std::fill(acc.begin(), acc.end(), 0);
    const int y0 = oy * factor, y1 = std::min(h, y0 + factor);
    for (int y = y0; y < y1; ++y) {
      const uint8_t* s = src.row(y);
      for (int x = 0; x < w; ++x, s += 4) {
        uint64_t* a = &acc[static_cast<size_t>(x / factor) * 7];
        const uint32_t al = s[3];
        a[0] += s[0] * al;
        a[1] += s[1] * al;
        a[2] += s[2] * al;
        a[3] += al;
        a[4] += s[0];
        a[5] += s[1];
        a[6] += s[2];
      }
    }
    uint8_t* d = out.row(oy);
    for (int ox = 0; ox < ow; ++ox, d += 4) {
      const uint64_t* a = &acc[static_cast<size_t>(ox) * 7];
      // Pixels in this block, fewer at the edges: with w = 10 and factor = 4, column 2 holds 10 -
      // 8 = 2 per row.
      const uint64_t n = static_cast<uint64_t>(y1 - y0) * static_cast<uint64_t>(std::min(w, (ox + 1) * factor) - ox * factor);
      d[3] = static_cast<uint8_t>(div_round_half_even(a[3], n));
      // The plain sums serve when the alpha sum is zero, which could not be a divisor.
      for (int c = 0; c < 3; ++c)
        d[c] = static_cast<uint8_t>(a[3] ? div_round_half_even(a[c], a[3]) : div_round_half_even(a[4 + c], n));
    }
  }
  return out;
}

}  // namespace raster
