// OpenRaster (.ora) files of a page: a ZIP holding the layer stack as XML,
// each layer as a PNG, the merged page and a thumbnail.
//
// In the file: "mimetype" first, stored, so that its text sits at offset 38;
// "stack.xml", whose root stack lists the groups top first, each a nested
// stack of its layers (top first), with the base image as the bottom layer;
// "data/NNN.png", one a layer; "Thumbnails/thumbnail.png", the merged page
// reduced by area averaging to 256 pixels on its longer side (a smaller page
// as it is); and "mergedimage.png", the merged page. PNG entries are stored,
// not deflated again.
#pragma once

#include <cstdint>
#include <vector>

#include "export/layered_image.h"

namespace layered {

// Every byte of the OpenRaster file of `page`, ready to be written. Names are
// written as given; control characters, which XML cannot carry, and bytes that
// are not UTF-8 become U+FFFD (tabs and line feeds are kept). An empty layer
// is written as one transparent pixel at its position.
// Throws ExportError (with a message saying why) when the base or the merged
// image is missing or empty, when they differ in size, or when the ZIP cannot
// be made.
std::vector<uint8_t> encode_ora(const LayeredPage& page);

}  // namespace layered
