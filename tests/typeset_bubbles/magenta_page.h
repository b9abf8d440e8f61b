// Small magenta-bubble pages for the batch command's tests: light paper, and
// elliptic bubbles filled with magenta, a 2-pixel pink fringe (not magenta by
// itself) and a 3-pixel dark outline.
#pragma once

#include <cmath>
#include <string>
#include <vector>

#include "raster/image.h"

namespace magenta_page {

struct Ellipse {
  int cx, cy, rx, ry;
};

inline void put(raster::RgbImage& img, int x, int y, raster::Rgb c) {
  uint8_t* p = img.at(x, y);
  p[0] = c.r, p[1] = c.g, p[2] = c.b;
}

inline void draw_bubble(raster::RgbImage& img, const Ellipse& e) {
  for (int y = e.cy - e.ry - 1; y <= e.cy + e.ry + 1; ++y)
    for (int x = e.cx - e.rx - 1; x <= e.cx + e.rx + 1; ++x) {
      if (!img.contains(x, y)) continue;
      const double dx = x - e.cx, dy = y - e.cy;
      const double q = std::sqrt(dx * dx / (e.rx * e.rx) + dy * dy / (e.ry * e.ry));
      const double d = (q - 1) * std::min(e.rx, e.ry);  // about the distance to the edge
      if (d > 0) continue;
      if (d > -3)
        put(img, x, y, {25, 25, 25});
      else if (d > -5)
        put(img, x, y, {170, 110, 170});
      else
        put(img, x, y, {255, 0, 255});
    }
}

inline raster::RgbImage make_page(int w, int h, const std::vector<Ellipse>& bubbles) {
  raster::RgbImage img(w, h, 245);
  for (const Ellipse& e : bubbles) draw_bubble(img, e);
  return img;
}

// Pixels with a strong magenta or pink cast.
inline int count_pinkish(const raster::RgbImage& img) {
  int n = 0;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x) {
      const uint8_t* p = img.at(x, y);
      n += p[0] - p[1] > 40 && p[2] - p[1] > 40;
    }
  return n;
}

}  // namespace magenta_page
