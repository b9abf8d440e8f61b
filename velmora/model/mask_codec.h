// A mask inside a record: an 8-bit grey PNG (255 where set, 0 elsewhere) in
// standard Base64 with "=" padding and no line breaks.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "raster/image.h"
#include "typeset_bubbles/mask_runs.h"

namespace velmora {

struct MaskSize {
  int width = 0, height = 0;
};

// The text form of `mask`; nullopt when encoding fails.
std::optional<std::string> encode_mask(const raster::Mask& mask);

// The longest text a mask of this size could need: its image stored without
// compression at 8 bytes a pixel (16-bit RGBA), with a megabyte for the
// file's own chunks, in Base64. Longer texts are refused unread.
std::size_t max_mask_text(MaskSize size);

// Reads a mask's text: Base64, then an image of any format read as grey, set
// where the grey value is above 127. Nullopt for empty text and for any
// failure, and when `expected` is given and the image is of another size (the
// size is checked from the image's header, before any pixel is decoded), or
// the text is longer than max_mask_text of that size.
// Runs are what painting needs: a page-sized mask costs a row's buffer here.
std::optional<typeset::RunMask> decode_mask_runs(std::string_view text, std::optional<MaskSize> expected);
std::optional<raster::Mask> decode_mask(std::string_view text, std::optional<MaskSize> expected);

}  // namespace velmora
