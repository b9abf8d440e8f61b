// Building a bubble (body, tail, outline) in a supersampled local area, and
// compositing it onto a page.
//
// Every shape goes through one pipeline: the body is filled into a local
// canvas ss times finer than the page, a triangle tail is merged into it (or a
// circle tail computed beside it), the outline is the band of the finished
// mask within the line width of its border, and the layer is reduced to page
// resolution (which antialiases it) and composited. Because the outline comes
// from the finished mask, overlapping lobes, spike valleys and the root of a
// tail all join into one outline of even thickness.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bubble_shapes/bodies.h"
#include "raster/draw.h"
#include "raster/image.h"
#include "raster/placed_layer.h"

namespace shapes {

struct PointI {
  int x = 0, y = 0;
  friend bool operator==(const PointI&, const PointI&) = default;
};
struct SizeI {
  int w = 0, h = 0;
  friend bool operator==(const SizeI&, const SizeI&) = default;
};
// A page box with real values: left, top, width, height.
struct BoxD {
  double x = 0, y = 0, w = 0, h = 0;
};

// The masks of one bubble. Immutable once built; it reads and holds no image.
// A local supersampled coordinate u is page coordinate origin.x + u / ss.
struct BuiltBubble {
  PointI origin;         // top-left of the local area, page pixels (negative past the page without a canvas size)
  SizeI size;            // (rw, rh) of the local area, page pixels, each >= 1
  int ss = 1;            // supersampling factor
  raster::Mask mask_ss;  // rh*ss x rw*ss: body and triangle tail (the body alone for circles or no tail)
  raster::Mask outline_ss;  // same size: the outline band, a subset of mask_ss
  raster::Mask body;     // rh x rw: the body alone, page resolution
  raster::BoxI box;      // the body box after rounding and the 4-pixel minimum, page pixels
  std::string shape;
  // The circles of a "bubbles" tail (local supersampled coordinates, nearest
  // the body first); nullopt for a triangle or no tail; empty when a
  // "bubbles" tail found no axis.
  std::optional<std::vector<Circle>> tail_circles;
  int lw_ss = 3;         // line width times ss; also the outline width of the tail circles
};

// The parameters of build_bubble besides box, shape and tail.
struct BubbleOptions {
  double tail_width = 26;   // width of the tail's root, page pixels
  std::string tail_style;   // "triangle" or "bubbles"; empty: the shape's DEFAULT_TAIL_STYLE
  BodyParams body;          // passed through to the body
  double line_width = 3;    // outline width, page pixels; rounded (halves to even), at least 1
  int ss = 3;               // supersampling factor, at least 1
  std::optional<SizeI> canvas_size;  // the page's (W, H): when given, the local area is clipped to it
};

// Limits of the local supersampled canvas; a larger one is refused with std::length_error.
inline constexpr int kMaxCanvasSide = 1 << 16;
inline constexpr long long kMaxCanvasPixels = 1LL << 28;

// Builds the bubble whose body fills `box` (page pixels; rounded halves to
// even, each side at least 4) with its tail aimed at `tail` (page pixels;
// none when absent). The local area is the body box and tip grown by the
// margin line_width + 8 + floor(min(w, h) * max(lobe_size, LOBE_RATIO) * 0.45)
// on every side, clipped to the canvas size when one is given. The outline is
// every mask pixel within lw*ss (Euclidean, between pixel centres) of an unset
// pixel of the local canvas; the canvas edge does not count as unset, so a
// bubble cut by the page edge has no outline along the cut.
// Throws UnknownShapeError for a shape outside SHAPES, std::invalid_argument
// for a number that is not finite (or beyond +-2^28), std::length_error for a
// local canvas past the limits above.
BuiltBubble build_bubble(const BoxD& box, std::string_view shape, std::optional<raster::PointD> tail = std::nullopt,
                         const BubbleOptions& options = {});

// The same, built in the storage of `recycled`, a built bubble the caller is
// done with (typically the one the new bubble replaces). Fresh memory is
// costly, so a caller that rebuilds the bubble being edited on every change
// should hand the old one back here. `recycled` is consumed even on error.
BuiltBubble rebuild_bubble(BuiltBubble&& recycled, const BoxD& box, std::string_view shape,
                           std::optional<raster::PointD> tail = std::nullopt, const BubbleOptions& options = {});

// Composites `built` onto `canvas` in place: fill colour inside, line colour
// on the outline, antialiased by an exact alpha-weighted ss x ss block mean
// (8-bit, halves to even) and blended with canvas + (layer - canvas) * a / 255
// rounded; parts beyond the canvas are dropped. Circles of a "bubbles" tail
// follow, each a disc in the fill colour with a ring of width max(1, lw_ss)
// in the line colour, later circles over earlier ones.
void paste_bubble(raster::RgbImage& canvas, const BuiltBubble& built, raster::Rgb fill = {255, 255, 255},
                  raster::Rgb line = {20, 20, 20});

// What paste_bubble composites, at page resolution, for given colours: the
// bubble's layer placed at its local area's corner, and the layer of a
// "bubbles" tail's circles (empty without one). paste_layers composites them
// to exactly the pixels paste_bubble gives; a caller that composites the same
// bubble again and again (a preview while the text is typed) keeps them.
struct BubbleLayers {
  PointI main_at, circles_at;
  raster::RgbaImage main, circles;
};
// Fills `out`, keeping its storage. Throws std::invalid_argument for masks of
// the wrong size, as paste_bubble does.
void make_layers(const BuiltBubble& built, raster::Rgb fill, raster::Rgb line, BubbleLayers& out);
void paste_layers(raster::RgbImage& canvas, const BubbleLayers& layers);

// The bubble as one layer on transparency: what paste_bubble composites, the
// tail's circles stacked over the body, cropped to its non-transparent pixels.
// Stacked over a page with src-over it gives paste_bubble's page within 1 a
// channel where circles overlap the body, exactly elsewhere.
raster::PlacedLayer bubble_layer(const BuiltBubble& built, raster::Rgb fill = {255, 255, 255},
                                 raster::Rgb line = {20, 20, 20});

// The text placement asked of draw_bubble (see text_box and adjust_text_box).
struct TextPlacement {
  std::optional<double> inset_ratio;  // absent: the shape's BOX_TUNING inset
  double text_scale = 1.0;
  double text_dx = 0, text_dy = 0;
};

// Builds (unless `built` is given, which is then composited as it is and box,
// shape, tail and options are ignored) with the canvas's own size as the
// canvas size, composites, and returns the text box (x, y, w, h) in page pixels:
// adjust_text_box(text_box(built, inset_ratio), text_scale, text_dx, text_dy).
raster::BoxI draw_bubble(raster::RgbImage& canvas, const BoxD& box, std::string_view shape,
                         std::optional<raster::PointD> tail = std::nullopt, const BubbleOptions& options = {},
                         raster::Rgb fill = {255, 255, 255}, raster::Rgb line = {20, 20, 20},
                         const TextPlacement& text = {}, const BuiltBubble* built = nullptr);

}  // namespace shapes
