// Exact Euclidean distance transform (separable, linear time in the number of
// pixels, whatever the distances).
#pragma once

#include <cstdint>
#include <limits>
#include <vector>

#include "raster/image.h"

namespace raster {

// Value of a pixel that has no target pixel anywhere.
inline constexpr int32_t kNoTarget = std::numeric_limits<int32_t>::max();

// For every pixel p of `m`, in row-major order, the squared Euclidean
// distance (dx^2 + dy^2, integers) to the nearest pixel q whose value equals
// `target`; 0 when p itself has that value. With `outside_is_target` every
// position beyond the raster counts as such a pixel too, so the distance is
// at most the squared distance to the nearest position outside: min(x + 1,
// W - x, y + 1, H - y)^2. Without it positions beyond the raster never count,
// and a raster holding no target pixel gives kNoTarget everywhere.
// Throws std::length_error for a raster whose diagonal squared does not fit
// 32 bits (sides beyond about 32000 pixels).
//
// Examples: the squared distance from a set pixel to the nearest unset one
// (a set pixel next to an unset one has 1) is
// squared_distance_to(m, false, outside_is_target); a disc dilation by r is
// squared_distance_to(m, true, false) <= r * r.
std::vector<int32_t> squared_distance_to(const Mask& m, bool target, bool outside_is_target);

// The same into `out` (resized to the pixel count), so callers that run it
// often can keep one buffer.
void squared_distance_to(const Mask& m, bool target, bool outside_is_target, std::vector<int32_t>& out);

}  // namespace raster
