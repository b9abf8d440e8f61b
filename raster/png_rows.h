// Grey PNG files one row at a time: masks of a page's size are read and
// written through a buffer of one row instead of a page-sized image.
#pragma once

#include <cstdint>
#include <functional>

#include "raster/codecs.h"

namespace raster {

// Reads PNG bytes as 8-bit grey rows, colour reduced by the luma of
// decode_png_gray and alpha dropped. `begin(width, height)` runs once with the
// size from the header, before any pixel is decoded, and may throw to refuse
// it; then `row(y, pixels)` runs for y = 0 .. height - 1 in order. Throws
// std::runtime_error for bytes that are not a readable PNG.
void read_png_gray_rows(const uint8_t* data, size_t size, const std::function<void(int, int)>& begin,
                        const std::function<void(int, const uint8_t*)>& row);

// Encodes a width x height 8-bit grey PNG whose rows `row(y, out)` writes (out
// holds `width` bytes), y = 0 .. height - 1 in order.
Bytes encode_png_gray_rows(int width, int height, const std::function<void(int, uint8_t*)>& row);

}  // namespace raster
