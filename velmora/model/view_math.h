// Arithmetic of the page canvas: fitting, placing the scaled page, mapping
// between canvas positions and image pixels, the zoom readout and the overlay.
//
// Image pixels are whole numbers with (0, 0) at the image's top-left corner;
// canvas positions are Tk canvas coordinates (scroll offset included), reals.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "raster/image.h"
#include "velmora/model/ports.h"
#include "velmora/model/region.h"

namespace velmora {

// The zoom that fits an iw x ih image into a cw x ch canvas (sizes below 1 count
// as 1): the smaller of the two ratios, no margin, no bound.
double fit_scale(int cw, int ch, int iw, int ih);

// Where a page drawn at `zoom` sits on a cw x ch canvas.
struct Placement {
  int dw = 1, dh = 1;  // drawn size: whole part of image size x zoom, at least 1
  int ox = 0, oy = 0;  // top-left corner: centred, floored, never negative
  int sw = 1, sh = 1;  // scroll region (0, 0, sw, sh)
  friend bool operator==(const Placement&, const Placement&) = default;
};
Placement place_image(int iw, int ih, double zoom, int cw, int ch);

// Canvas position to image pixel: (c - o) / zoom, truncated toward zero; not clamped.
std::array<int, 2> canvas_to_image(double cx, double cy, double zoom, int ox, int oy);
// Image position to canvas position.
std::array<double, 2> image_to_canvas(double ix, double iy, double zoom, int ox, int oy);

// "62%  (1654x2339)": the zoom in percent (halves to even) and the image's own size.
std::string zoom_readout(double zoom, int iw, int ih);

// The overlay of the current region, bottom to top: the bubble's text box
// (dashed green) with its corner handles, the region box (dashed violet for a
// bubble, solid light blue otherwise) with its handles, and a bubble's tail
// handle. Sizes are canvas pixels, independent of the zoom.
std::vector<CanvasItem> overlay_items(const Region& region, const std::optional<raster::BoxI>& text_box,
                                      double zoom, int ox, int oy);

}  // namespace velmora
