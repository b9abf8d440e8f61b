// Filled shapes on rasters, drawn by scanlines.
//
// Pixel rule: coordinates are continuous and pixel (i, j) is the unit square
// [i, i + 1) x [j, j + 1); a pixel belongs to a shape when its centre
// (i + 0.5, j + 0.5) lies inside the shape. An ellipse (and a rounded corner)
// is closed: a centre exactly on its curve is inside. A polygon is half-open:
// a centre on a left or top edge is inside, on a right or bottom edge outside,
// so two polygons sharing an edge neither overlap nor leave a gap there.
// Integer pixel boxes [x0, y0, x1, y1] include both end pixels, and shapes
// drawn "over" such a box span the continuous rectangle [x0, x1 + 1) x
// [y0, y1 + 1): an ellipse over it covers exactly (x1 - x0 + 1) x
// (y1 - y0 + 1) pixels of bounding box and touches all four sides.
//
// Everything outside the raster is clipped. The arithmetic is plain IEEE
// double in a fixed order (no library calls but sqrt), so the same inputs give
// the same pixels on every conforming platform; stored bubble outlines rely on it.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <type_traits>

#include "raster/image.h"

namespace raster {

struct PointD {
  double x = 0, y = 0;
  friend bool operator==(const PointD&, const PointD&) = default;
};

// One pixel's channel values.
template <int C>
using Pixel = std::array<uint8_t, C>;
// The same, as a parameter that takes no part in deducing C (so {255} works).
template <int C>
using PixelArg = std::type_identity_t<Pixel<C>>;

// The integer pixel box [x0, x1] x [y0, y1], both ends included.
template <int C>
void fill_rect(Raster<C>& img, int x0, int y0, int x1, int y1, PixelArg<C> value);

// The rectangle's border `width` pixels thick, lying inside the box.
template <int C>
void draw_rect_outline(Raster<C>& img, int x0, int y0, int x1, int y1, int width, PixelArg<C> value);

// The ellipse of centre (cx, cy) and half-axes (rx, ry); nothing when a half-axis is <= 0.
template <int C>
void fill_ellipse(Raster<C>& img, double cx, double cy, double rx, double ry, PixelArg<C> value);

// The ring of the ellipse (cx, cy, rx, ry) that is `width` thick, lying inside
// the ellipse: pixels inside it and not inside the ellipse with half-axes
// (rx - width, ry - width). A width reaching the centre fills the whole ellipse.
template <int C>
void stroke_ellipse_inside(Raster<C>& img, double cx, double cy, double rx, double ry, double width,
                           PixelArg<C> value);

// The rectangle over the pixel box [x0, x1] x [y0, y1] with quarter-circle
// corners of radius r (clamped to half the shorter side); r <= 0 is a plain rectangle.
template <int C>
void fill_rounded_rect(Raster<C>& img, int x0, int y0, int x1, int y1, double r, PixelArg<C> value);

// The polygon through `pts` in order (closed back to the first), non-zero
// winding rule. Fewer than three points, or no area, draw nothing.
template <int C>
void fill_polygon(Raster<C>& img, std::span<const PointD> pts, PixelArg<C> value);

}  // namespace raster
