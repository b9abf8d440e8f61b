// Small whole-mask helpers: bounds of the true pixels and cropping.
#pragma once

#include <optional>

#include "raster/image.h"

namespace raster {

// Smallest bounds (exclusive ends) holding every true pixel; none when the
// mask has no true pixel.
std::optional<Bounds> true_bounds(const Mask& m);

// The pixels of `box` (exclusive ends) as a mask of the box's size; parts of
// the box outside `m` read as false.
Mask crop(const Mask& m, const Bounds& box);

}  // namespace raster
