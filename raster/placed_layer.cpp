/*
 * Moves RGBA layers between rectangles in page coordinates and blends onto them in place.
 * Cropping, clipping and growing copy the surviving rows into a new image and shift (x, y) to
 * match, so a kept pixel stays at its page position. Coverage blending and stacking share one
 * per-pixel src-over on straight alpha, while drawing on the RGB page is left to paste_rgba.
 */
#include "raster/placed_layer.h"

#include <algorithm>
#include <cstring>

#include "raster/compose.h"

namespace raster {
namespace {

// Src-over of a straight-alpha colour (r, g, b) at alpha a onto the pixel d.
inline void over(uint8_t* d, unsigned r, unsigned g, unsigned b, unsigned a) {
  if (a == 0) return;
  const unsigned da = d[3];
  // An opaque source hides d, and a fully transparent d has no colour to mix in, so the source is
  // stored as it is. Below this, both weights are positive and total cannot be zero.
  if (a == 255 || da == 0) {
    d[0] = static_cast<uint8_t>(r), d[1] = static_cast<uint8_t>(g), d[2] = static_cast<uint8_t>(b);
    d[3] = static_cast<uint8_t>(a);
    return;
  }
  // Staying scaled by 255 delays rounding to the end: a = da = 128 gives wa = 32640, wd = 16256,
  // total = 48896 and a stored alpha of 192; mixing 255 over 0 gives 170.
  const unsigned long long wa = 255ull * a, wd = static_cast<unsigned long long>(da) * (255u - a);
  const unsigned long long total = wa + wd;  // the alpha, scaled by 255
  const auto mix = [&](unsigned c, unsigned dc) {
    return static_cast<uint8_t>((2 * (c * wa + dc * wd) + total) / (2 * total));
  };
  d[0] = mix(r, d[0]), d[1] = mix(g, d[1]), d[2] = mix(b, d[2]);
  d[3] = static_cast<uint8_t>((total + 127) / 255);
}

}  // namespace

void crop_to_content(PlacedLayer& layer) {
  const std::optional<Bounds> b = alpha_bounds(layer.pixels);
  if (!b) {
    layer = PlacedLayer{};
    return;
  }
  if (b->x0 == 0 && b->y0 == 0 && b->width() == layer.pixels.width() && b->height() == layer.pixels.height()) return;
  RgbaImage out(b->width(), b->height());
  const size_t row = static_cast<size_t>(b->width()) * 4;
  for (int y = 0; y < b->height(); ++y) std::memcpy(out.row(y), layer.pixels.at(b->x0, b->y0 + y), row);
  layer.pixels = std::move(out);
  layer.x += b->x0;
  layer.y += b->y0;
}

void clip_to_page(PlacedLayer& layer, int w, int h) {
  // The far edges are summed in long long, since x plus the width could overflow an int.
  const long long lx1 = static_cast<long long>(layer.x) + layer.pixels.width();
  const long long ly1 = static_cast<long long>(layer.y) + layer.pixels.height();
  const int x0 = std::max(layer.x, 0), y0 = std::max(layer.y, 0);
  const int x1 = static_cast<int>(std::min<long long>(lx1, w)), y1 = static_cast<int>(std::min<long long>(ly1, h));
  if (x0 == layer.x && y0 == layer.y && x1 == lx1 && y1 == ly1) return;
  if (x1 <= x0 || y1 <= y0) {
    layer = PlacedLayer{};
    return;
  }
  RgbaImage out(x1 - x0, y1 - y0);
  const size_t row = static_cast<size_t>(x1 - x0) * 4;
  // A layer at x = -3, 10 wide, on a page 5 wide keeps its columns 3 to 7 and ends up at x = 0.
  for (int y = y0; y < y1; ++y) std::memcpy(out.row(y - y0), layer.pixels.at(x0 - layer.x, y - layer.y), row);
  layer = PlacedLayer{x0, y0, std::move(out)};
}

void composite(RgbImage& page, const PlacedLayer& layer) {
  if (!layer.pixels.empty()) paste_rgba(page, layer.pixels, layer.x, layer.y);
}

void blend_coverage(PlacedLayer& layer, const uint8_t* coverage, size_t stride, int x, int y, int w, int h,
                    Rgb colour) {
  const long long x0 = std::max<long long>(x, layer.x), y0 = std::max<long long>(y, layer.y);
  const long long x1 = std::min<long long>(static_cast<long long>(x) + w, static_cast<long long>(layer.x) + layer.pixels.width());
  const long long y1 = std::min<long long>(static_cast<long long>(y) + h, static_cast<long long>(layer.y) + layer.pixels.height());
  for (long long py = y0; py < y1; ++py) {
    // With x = 7 and layer.x = 10, each row starts at coverage column 3 and layer column 0.
    const uint8_t* c = coverage + static_cast<size_t>(py - y) * stride + (x0 - x);
    uint8_t* d = layer.pixels.at(static_cast<int>(x0 - layer.x), static_cast<int>(py - layer.y));
    for (long long px = x0; px < x1; ++px, ++c, d += 4) over(d, colour.r, colour.g, colour.b, *c);
  }
}

void stack_over(PlacedLayer& below, const PlacedLayer& above) {
  if (above.pixels.empty()) return;
  if (below.pixels.empty()) {
    below = above;
    return;
  }
  const int x0 = std::min(below.x, above.x), y0 = std::min(below.y, above.y);
  const int x1 = std::max(below.x + below.pixels.width(), above.x + above.pixels.width());
  const int y1 = std::max(below.y + below.pixels.height(), above.y + above.pixels.height());
  // Reallocates only when `above` sticks out of `below`. Old pixels go in at their offset in the
  // union, so below.x and below.y must change only after the copy.
  if (x0 != below.x || y0 != below.y || x1 - x0 != below.pixels.width() || y1 - y0 != below.pixels.height()) {
    RgbaImage grown(x1 - x0, y1 - y0);
    const size_t row = static_cast<size_t>(below.pixels.width()) * 4;
    for (int y = 0; y < below.pixels.height(); ++y)
      std::memcpy(grown.at(below.x - x0, below.y - y0 + y), below.pixels.row(y), row);
    below.pixels = std::move(grown);
    below.x = x0, below.y = y0;
  }
  // `below` now covers all of `above`, so no clipping is needed.
  for (int y = 0; y < above.pixels.height(); ++y) {
    const uint8_t* s = above.pixels.row(y);
    uint8_t* d = below.pixels.at(above.x - below.x, above.y - below.y + y);
    for (int x = 0; x < above.pixels.width(); ++x, s += 4, d += 4) over(d, s[0], s[1], s[2], s[3]);
  }
}

}  // namespace raster
