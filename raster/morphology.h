// Binary morphology. Pixels beyond the raster always count as false.
#pragma once

#include "raster/image.h"

namespace raster {

// The disc structuring element of radius r: a square of side 2r + 1 whose cell
// at offset (dx, dy) from the centre is true when dx^2 + dy^2 <= r^2. r <= 0
// gives the single centre cell.
Mask disk_element(int r);

// The pixels within distance r of a pixel whose value is `target` (and, with
// `outside_is_target`, of any position beyond the raster): 1 where
// squared_distance_to(m, target, outside_is_target) <= r * r, else 0; the
// other way round with `invert`. A negative r reaches nothing. No distance is
// computed and the cost does not grow with r: a few passes over the pixels.
// `out` is resized to match and may be `m` itself.
void within_disk(const Mask& m, bool target, bool outside_is_target, int r, bool invert, Mask& out);

// Dilation by the disc of radius r: a pixel is true when some true pixel lies
// within the disc around it. Erosion: a pixel stays true only when every cell
// of the disc around it is a true pixel of the raster. Both are within_disk,
// so their cost does not grow with r. r <= 0 gives a copy.
Mask dilate_disk(const Mask& m, int r);
Mask erode_disk(const Mask& m, int r);
// Dilation, then erosion, by the same disc.
Mask close_disk(const Mask& m, int r);

// The 3 x 3 square: dilation makes true every pixel with a true pixel among
// itself and its 8 neighbours; erosion keeps a pixel only if all 9 are true.
// Opening is erosion then dilation. The two-argument forms write into `out`
// (resized to match; it must not be `in`) so loops can reuse one buffer.
Mask dilate_square3(const Mask& m);
Mask erode_square3(const Mask& m);
Mask open_square3(const Mask& m);
void dilate_square3(const Mask& in, Mask& out);
void erode_square3(const Mask& in, Mask& out);

}  // namespace raster
