// Sampling the paper colour of an area.
#pragma once

#include <optional>

#include "raster/image.h"

namespace typeset {

// The dominant colour of the pixels under `mask` (which must have the image's
// size; `box` is then ignored), or else of the rectangle `box` (x, y, w, h)
// clipped to the image. Pixels are grouped by 16 levels a channel (value div
// 16); the group with the most pixels wins, the smaller key 256 qr + 16 qg + qb
// on equal counts; the result is the per-channel median of the winning
// group's exact values (the mean of the two middle values for an even count),
// truncated. `fallback` when there is nothing to sample: neither mask nor box,
// an empty mask, or a box that misses the image. A caller with a box of real
// numbers passes their integer parts (truncated toward zero).
// Throws std::invalid_argument when the mask's size differs from the image's.
raster::Rgb auto_fill_color(const raster::RgbImage& img, const raster::Mask* mask = nullptr,
                            const std::optional<raster::BoxI>& box = std::nullopt,
                            raster::Rgb fallback = {255, 255, 255});

// The same for a mask whose set pixels all lie within `within` (exclusive
// ends, such as the bounds bubble_mask_at reports), so that a page-sized mask
// is not scanned for them.
raster::Rgb auto_fill_color(const raster::RgbImage& img, const raster::Mask& mask, const raster::Bounds& within,
                            raster::Rgb fallback = {255, 255, 255});

}  // namespace typeset
