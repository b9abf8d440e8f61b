// PNG encoding fast enough for whole pages at every save of a layered file.
//
// Every row gets the Up filter and zlib's fastest level: on scanned pages that
// is both the quickest and the smallest of the cheap choices (Sub, None and
// Z_RLE come out larger and no faster; Paeth costs a third more time). A big
// image is cut into bands of rows deflated in parallel, each band a raw deflate
// stream ending on a byte boundary (a sync flush, the last one a finish), so
// that their concatenation is one zlib stream; each band becomes an IDAT chunk
// of its own and the Adler-32 of the whole comes from those of the bands.
#pragma once

#include <cstdint>
#include <vector>

#include "raster/image.h"

namespace layered {

// The PNG file of an 8-bit RGB or RGBA image (straight alpha), not interlaced.
// Decodes to exactly the given pixels. Throws layered::ExportError for an
// empty image or when zlib fails.
std::vector<uint8_t> encode_png_fast(const raster::RgbImage& img);
std::vector<uint8_t> encode_png_fast(const raster::RgbaImage& img);

// The same for `channels` (3 or 4) interleaved bytes a pixel, rows of
// width * channels bytes one after the other.
std::vector<uint8_t> encode_png_fast(const uint8_t* pixels, int width, int height, int channels);

}  // namespace layered
