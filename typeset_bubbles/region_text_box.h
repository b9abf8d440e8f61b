// The text rectangle inside a region: holes filled, dents bridged by a disc
// closing, the edge pulled in by a disc erosion, then the largest rectangle.
#pragma once

#include "raster/image.h"
#include "raster/inscribed_rect.h"

namespace typeset {

// (top, left, height, width): rows and columns, in the coordinates of the mask
// handed in. Note the order differs from a page box (x, y, w, h).
using InscribedRect = raster::InscribedRect;

// Largest rectangle of true cells; (0, 0, 0, 0) for a mask without one. Ties:
// the highest bottom row wins, then the one closed first in a left-to-right
// sweep of that row.
using raster::largest_inscribed_rect;

// The disc structuring element: r becomes max(1, integer part of r), and the
// result is a square of side 2r + 1 whose cell at offset (dx, dy) from the
// centre is true when dx^2 + dy^2 <= r^2. disk(1) is the five-cell plus.
raster::Mask disk(double r);

// Text rectangle of a region mask (true = inside), relative to `sub_mask`.
// With mn the shorter side: close_r = max(2, floor(mn * close_ratio)),
// inset_r = max(2, floor(mn * inset_ratio)), margin = close_r + inset_r + 4.
// Holes are filled, the mask is closed with disk(close_r) and then eroded with
// disk(inset_r) unless that would leave nothing, and the largest rectangle of
// the result is returned. top and left may be negative (a rectangle reaching
// into the area the closing added beyond the mask); a mask without true cells
// gives (-margin, -margin, 0, 0).
InscribedRect text_box_from_mask(const raster::Mask& sub_mask, double close_ratio = 0.13,
                                 double inset_ratio = 0.06);

}  // namespace typeset
