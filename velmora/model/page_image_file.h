// A page image as the page folder holds it: the format its extension names.
#pragma once

#include <string>

#include "raster/codecs.h"

namespace velmora {

// The bytes of `img` for the file `path`: JPEG at quality 95 for .jpg and
// .jpeg, PNG for .png, in any letter case. Throws std::runtime_error for any
// other extension.
raster::Bytes encode_page_image(const std::string& path, const raster::RgbImage& img);

// Writes `img` to `path` in that format, whole or not at all.
void write_page_image(const std::string& path, const raster::RgbImage& img);

}  // namespace velmora
