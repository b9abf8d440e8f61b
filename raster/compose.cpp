/*
 * Blends rasters onto an RGB image and moves pixels about unchanged. The pastes and the shift
 * first clip the placed rectangle to a half-open range, then walk source and destination in step,
 * so their inner loops need no bounds tests. The rotation copies whole pixels and the bounds scan
 * only reads alpha; no function keeps state between calls.
 */
#include "raster/compose.h"

#include <algorithm>
#include <cstring>

namespace raster {
namespace {

// (v + 127) / 255 is v / 255 rounded to nearest: v / 255 is never exactly a half.
inline uint8_t div255_round(unsigned v) { return static_cast<uint8_t>((v + 127u) / 255u); }

// min(limit, at + length), without overflowing for positions far off the image.
inline int far_end(int limit, int at, int length) {
  return static_cast<int>(std::min<long long>(limit, static_cast<long long>(at) + length));
}

}  // namespace

void paste_rgba(RgbImage& dst, const RgbaImage& src, int x, int y) {
  // A 10-wide source at x = -3 covers destination columns 0 to 6 at most and is read from its
  // column 3.
  const int x0 = std::max(0, x), y0 = std::max(0, y);
  const int x1 = far_end(dst.width(), x, src.width()), y1 = far_end(dst.height(), y, src.height());
  for (int py = y0; py < y1; ++py) {
    uint8_t* __restrict d = dst.at(x0, py);
    const uint8_t* __restrict s = src.at(x0 - x, py - y);
    for (int px = x0; px < x1; ++px, d += 3, s += 4) {
      const unsigned a = s[3];
      if (a == 0) continue;
      const unsigned na = 255u - a;
      // With d = 200, s = 100 and a = 128 this is (25400 + 12800 + 127) / 255 = 150.
      d[0] = div255_round(d[0] * na + s[0] * a);
      d[1] = div255_round(d[1] * na + s[1] * a);
      d[2] = div255_round(d[2] * na + s[2] * a);
    }
  }
}

void paste_coverage(RgbImage& dst, const GrayImage& cov, int x, int y, Rgb c) {
  const int x0 = std::max(0, x), y0 = std::max(0, y);
  const int x1 = far_end(dst.width(), x, cov.width()), y1 = far_end(dst.height(), y, cov.height());
  for (int py = y0; py < y1; ++py) {
    uint8_t* __restrict d = dst.at(x0, py);
    const uint8_t* __restrict s = cov.at(x0 - x, py - y);
    for (int px = x0; px < x1; ++px, d += 3, ++s) {
      const unsigned a = *s;
      if (a == 0) continue;
      const unsigned na = 255u - a;
      d[0] = div255_round(d[0] * na + c.r * a);
      d[1] = div255_round(d[1] * na + c.g * a);
      d[2] = div255_round(d[2] * na + c.b * a);
    }
  }
}

template <int C>
Raster<C> rotate_quarter_cw(const Raster<C>& src) {
  const int w = src.width(), h = src.height();
  Raster<C> out(h, w);
  for (int ny = 0; ny < w; ++ny) {
    uint8_t* d = out.row(ny);
    // Output row ny is source column ny read from the bottom up.
    for (int nx = 0; nx < h; ++nx, d += C) std::memcpy(d, src.at(ny, h - 1 - nx), C);
  }
  return out;
}
// The template's body is visible only here, so each channel count used elsewhere needs its
// instantiation.
template Raster<1> rotate_quarter_cw(const Raster<1>&);
template Raster<3> rotate_quarter_cw(const Raster<3>&);
template Raster<4> rotate_quarter_cw(const Raster<4>&);

RgbaImage shifted(const RgbaImage& src, int dx, int dy) {
  RgbaImage out(src.width(), src.height());
  const int x0 = std::max(0, dx), x1 = far_end(src.width(), dx, src.width());
  // Without this a negative width would become a huge size_t in the memcpy.
  if (x1 <= x0) return out;
  for (int y = std::max(0, dy); y < far_end(src.height(), dy, src.height()); ++y)
    std::memcpy(out.at(x0, y), src.at(x0 - dx, y - dy), static_cast<size_t>(x1 - x0) * 4);
  return out;
}

std::optional<Bounds> alpha_bounds(const RgbaImage& img) {
  // Starting inverted lets the first hit set all four edges; x1 stays -1 when no alpha is found.
  int x0 = img.width(), y0 = img.height(), x1 = -1, y1 = -1;
  for (int y = 0; y < img.height(); ++y) {
    const uint8_t* p = img.row(y);
    int first = -1, last = -1;
    for (int x = 0; x < img.width(); ++x)
      if (p[4 * x + 3]) {
        if (first < 0) first = x;
        last = x;
      }
    if (first < 0) continue;
    y0 = std::min(y0, y);
    y1 = y;
    x0 = std::min(x0, first);
    x1 = std::max(x1, last);
  }
  if (x1 < 0) return std::nullopt;
  return Bounds{x0, y0, x1 + 1, y1 + 1};
}

}  // namespace raster
