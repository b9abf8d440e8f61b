// The inner band of a mask: its set pixels near an unset one.
#pragma once

#include "raster/image.h"

namespace raster {

// The set pixels of `m` whose Euclidean distance (between pixel centres) to
// the nearest unset pixel of `m` is at most `radius`; a set pixel beside an
// unset one is at distance 1. Pixels beyond the raster's edge do not count as
// unset, so a raster with no unset pixel has an empty band, and radius < 1
// gives an empty band.
//
// The result equals thresholding the exact Euclidean distance transform at
// radius^2, but only distances up to `radius` are ever looked at: a
// column-wise pass finds each pixel's vertical distance to an unset pixel
// (capped at radius + 1), and a row-wise pass asks whether some column within
// reach has dx^2 + dy^2 <= radius^2. Integer arithmetic throughout.
Mask inner_band(const Mask& m, int radius);

}  // namespace raster
