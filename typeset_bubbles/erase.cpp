/*
 * Paints on a copy, first the pixels set in the mask and then the clipped rectangle; where the two
 * overlap the order does not matter, since both write the same colour.
 */
#include "typeset_bubbles/erase.h"

#include <algorithm>
#include <stdexcept>

#include "raster/mask_ops.h"

namespace typeset {

raster::RgbImage erase_area(const raster::RgbImage& img, const raster::Mask* mask,
                            const std::optional<raster::BoxI>& box, raster::Rgb color) {
  if (mask && (mask->width() != img.width() || mask->height() != img.height()))
    throw std::invalid_argument("erase_area: the mask's size differs from the image's");
  raster::RgbImage out = img;
  auto paint = [&](uint8_t* p) {
    p[0] = color.r;
    p[1] = color.g;
    p[2] = color.b;
  };
  if (mask) {
    // Limits the scan to the bounds of the set pixels; without bounds there is nothing to paint.
    if (const std::optional<raster::Bounds> tb = raster::true_bounds(*mask)) {
      for (int y = tb->y0; y < tb->y1; ++y) {
        const uint8_t* m = mask->row(y);
        uint8_t* row = out.row(y);
        for (int x = tb->x0; x < tb->x1; ++x)
          if (m[x]) paint(row + 3 * static_cast<size_t>(x));
      }
    }
  }
  if (box) {
    // The sums are taken in 64 bits so that x + w cannot overflow int. With x = -5 and w = 20 on a
    // wide enough image, columns 0 to 14 are painted; a zero or negative width leaves x1 <= x0 and
    // the loop does not run.
    const long long x0 = std::max<long long>(0, box->x), y0 = std::max<long long>(0, box->y);
    const long long x1 = std::min<long long>(img.width(), static_cast<long long>(box->x) + box->w);
    const long long y1 = std::min<long long>(img.height(), static_cast<long long>(box->y) + box->h);
    for (long long y = y0; y < y1; ++y) {
      uint8_t* row = out.row(static_cast<int>(y));
      for (long long x = x0; x < x1; ++x) paint(row + 3 * static_cast<size_t>(x));
    }
  }
  return out;
}

}  // namespace typeset
