// The coverage of a border drawn around ink.
#pragma once

#include "raster/image.h"

namespace raster {

// For every pixel p of `ink`, the border's 8-bit coverage
//   round-half-even(255 * clamp(width + 0.5 - d(p), 0, 1)),
// where d(p) is the exact Euclidean distance from p's centre to the centre of the
// nearest set pixel of `ink` (0 on a set pixel). Pixels beyond the raster's edge are
// never ink. width < 1 gives all zero; widths above kMaxOutlineWidth are treated as it.
//
// Only distances below width + 0.5 give coverage, and such a pixel's nearest ink lies
// within `width` pixels along both axes, so the squared distances are found exactly
// in a (2 * width + 1)-wide window by two separable passes of minima, each over the
// whole raster at once in 8-bit lanes (16-bit above a width of 11).
GrayImage outline_alpha(const Mask& ink, int width);
// The same into `out` (reset to ink's size, its storage reused).
void outline_alpha(const Mask& ink, int width, GrayImage& out);

inline constexpr int kMaxOutlineWidth = 100;

}  // namespace raster
