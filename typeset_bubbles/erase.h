// Painting an area over in one colour.
#pragma once

#include <optional>

#include "raster/image.h"

namespace typeset {

// A new image equal to `img` with the pixels under `mask` and those of the
// rectangle `box` (x, y, w, h, clipped to the image) set to `color`; both may
// be given and both are painted. With neither, or with a box that misses the
// image, an unchanged copy. `img` is never changed.
// Throws std::invalid_argument when the mask's size differs from the image's.
raster::RgbImage erase_area(const raster::RgbImage& img, const raster::Mask* mask = nullptr,
                            const std::optional<raster::BoxI>& box = std::nullopt,
                            raster::Rgb color = {255, 255, 255});

}  // namespace typeset
