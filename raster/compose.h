// Compositing and exact pixel moves.
#pragma once

#include <optional>

#include "raster/image.h"

namespace raster {

// Blends `src` onto `dst` with its top-left corner at (x, y), using the source
// alpha a as the mask: dst = dst * (1 - a) + src * a, rounded to the nearest
// 8-bit value. Parts outside `dst` are dropped.
void paste_rgba(RgbImage& dst, const RgbaImage& src, int x, int y);

// Blends a solid colour onto `dst` through an 8-bit coverage raster placed at
// (x, y): dst = dst * (1 - c) + colour * c, rounded like paste_rgba.
void paste_coverage(RgbImage& dst, const GrayImage& coverage, int x, int y, Rgb colour);

// The same picture turned a quarter turn clockwise: a W x H image becomes
// H x W with new(x, y) = old(y, H - 1 - x). Exact; no resampling.
template <int C>
Raster<C> rotate_quarter_cw(const Raster<C>& src);

// The image moved by (dx, dy) inside a transparent image of the same size;
// pixels moved past an edge are lost.
RgbaImage shifted(const RgbaImage& src, int dx, int dy);

// Smallest rectangle holding every pixel of non-zero alpha; empty when none.
std::optional<Bounds> alpha_bounds(const RgbaImage& img);

}  // namespace raster
