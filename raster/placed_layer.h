// An RGBA layer placed on a page, as layered files keep a record's drawing:
// straight (not premultiplied) alpha, its top-left pixel at (x, y) of the page.
#pragma once

#include "raster/image.h"

namespace raster {

struct PlacedLayer {
  int x = 0, y = 0;
  RgbaImage pixels;  // empty (0 x 0) when the layer holds nothing
  friend bool operator==(const PlacedLayer&, const PlacedLayer&) = default;
};

// Shrinks the layer to the bounding box of its pixels of non-zero alpha,
// moving (x, y) to match; a layer with none becomes empty at (0, 0).
void crop_to_content(PlacedLayer& layer);

// Drops the parts of the layer outside a page of w x h pixels.
void clip_to_page(PlacedLayer& layer, int w, int h);

// Composites `layer` onto `page` with ordinary src-over, 8-bit and rounded to
// nearest: page = page * (1 - a) + colour * a. Parts off the page are dropped.
void composite(RgbImage& page, const PlacedLayer& layer);

// Src-over of a colour through an 8-bit coverage raster (rows of `stride` bytes,
// w x h, its top-left pixel at page (x, y)) onto the layer, in straight alpha:
// alpha = a + A (1 - a), colour = (c a + C A (1 - a)) / alpha, each rounded to
// nearest. Parts outside the layer's rectangle are dropped.
void blend_coverage(PlacedLayer& layer, const uint8_t* coverage, size_t stride, int x, int y, int w, int h, Rgb colour);

// `above` stacked over `below` with the same src-over; `below` grows to the
// union of both rectangles (an empty layer takes the other's).
void stack_over(PlacedLayer& below, const PlacedLayer& above);

}  // namespace raster
