// Largest axis-aligned rectangle of true pixels inside a mask.
#pragma once

#include "raster/image.h"

namespace raster {

// (top row, left column, height, width) in the mask's coordinates.
struct InscribedRect {
  int top = 0, left = 0, height = 0, width = 0;
  friend bool operator==(const InscribedRect&, const InscribedRect&) = default;
};

// The largest rectangle made only of true cells, found by the row histogram
// and a stack per row; (0, 0, 0, 0) when there is no true cell. Of equally
// large rectangles the first found stands: the one whose bottom row is
// highest, and on one bottom row the one closed first while sweeping the row
// from left to right.
InscribedRect largest_inscribed_rect(const Mask& m);

}  // namespace raster
