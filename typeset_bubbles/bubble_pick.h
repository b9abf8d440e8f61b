// Picking a speech bubble's light interior from a click on the page.
#pragma once

#include <optional>
#include <string>

#include "raster/image.h"

namespace typeset {

// The refusals of bubble_mask_at, shown to the user as they are.
inline constexpr const char kPickOutsideImage[] = "画像の外です";
inline constexpr const char kPickNoLightPixel[] =
    "白い部分をクリックしてください（文字の線の上は拾えません）";
inline constexpr const char kPickWholePage[] =
    "ページ全体を拾いました。もっと内側をクリックするか、⬛ドラッグで囲ってください";
inline constexpr const char kPickTooSmall[] =
    "領域が小さすぎます。もう少し広い白い場所をクリックしてください";
inline constexpr const char kPickTooLarge[] = "拾った領域が大きすぎます。⬛ドラッグで囲ってください";

// Either a mask (success, `reason` empty) or a reason (failure, no mask).
struct BubblePick {
  // Of the page's size: false everywhere except the picked interior, holes
  // (enclosed lettering) included.
  std::optional<raster::Mask> mask;
  std::string reason;
  // On success, the interior's bounding box with exclusive ends: columns
  // bounds.x0 .. bounds.x1 - 1 and rows bounds.y0 .. bounds.y1 - 1, so callers
  // need not scan the page mask for it. Zero on failure.
  raster::Bounds bounds;
  // On success, the number of true pixels of the mask.
  long long area = 0;
};

// The interior of the bubble at page point (x, y) (integer parts taken).
// A pixel is light when its smallest channel is above `light_thresh`. The
// clicked pixel's 4-connected light component is taken; when the clicked pixel
// is not light, the component with the most pixels in the window of
// +-`snap_radius` rows and columns around it (cut at the image's edges) is
// taken, ties going to the component whose first pixel comes first in a
// row-by-row scan of the page. A component coming within two pixels of three
// or four image edges, or spanning 90 % of both the width and the height, is
// refused as the whole page before any area test. Its holes are then filled
// inside its bounding box, and the filled area must be at least `min_area`
// and at most H * W * `max_area_ratio` pixels. Refusals are reported by the
// result (kPick... texts), never thrown. Only the picked component is
// visited, never the whole page.
BubblePick bubble_mask_at(const raster::RgbImage& img, double x, double y, int light_thresh = 150,
                          double max_area_ratio = 0.25, int min_area = 400, int snap_radius = 6);

}  // namespace typeset
