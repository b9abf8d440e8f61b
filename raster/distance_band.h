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
// radius^2, but no distance is computed: the mask is read once into runs of
// set pixels, and a pixel is outside the band when the runs of the rows within
// `radius`, each eroded by its integer half-chord floor(sqrt(radius^2 - dy^2)),
// all cover it. The cost follows the number of runs, not of pixels (plus one
// pass to find the runs and the clearing of the result).
Mask inner_band(const Mask& m, int radius);
// The same into `out` (reset to m's size, its storage reused); `out` must not be `m`.
void inner_band(const Mask& m, int radius, Mask& out);

}  // namespace raster
