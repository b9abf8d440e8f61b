// Hole filling: false pixels enclosed by true ones become true.
#pragma once

#include "raster/image.h"

namespace raster {

// A copy of `m` in which every false pixel that cannot reach the raster's
// border through false pixels sharing an edge (4-connectivity) is true.
// Border pixels themselves reach the border, so they never change.
Mask fill_holes(const Mask& m);

// The same inside the window `box` of `m`, in place: a false pixel of the box
// that cannot reach the box's border through false pixels of the box becomes
// true; the box's border stands in for the raster's. Pixels outside the box
// are neither read nor changed. `box` is clipped to the raster. Returns the
// number of true pixels in the (clipped) box afterwards.
size_t fill_holes_within(Mask& m, const Bounds& box);

}  // namespace raster
