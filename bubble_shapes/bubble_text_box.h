// The lettering rectangle of a built bubble, found from its body alone (never
// its tail), and the caller's scaling and shifting of it.
#pragma once

#include <optional>

#include "bubble_shapes/build_bubble.h"
#include "bubble_shapes/shape_tables.h"
#include "raster/image.h"

namespace shapes {

// Ratios handed to typeset::text_box_from_mask, as fractions of the shorter
// side of the mask it receives: how much to close dents, how far to keep
// from the outline.
struct BoxTuning {
  double close = 0, inset = 0;
};

// Per shape; a shape outside the table uses the "normal" row.
inline constexpr NamedTable<BoxTuning, 5> BOX_TUNING{{{
    {"normal", {0.13, 0.075}},
    {"oval", {0.13, 0.055}},
    {"thought", {0.17, 0.045}},
    {"shout", {0.05, 0.055}},
    {"narration", {0.13, 0.075}},
}}};

// The text box (x, y, w, h) in page pixels of `built`'s body: the body's
// bounding sub-raster, subsampled every step = max(1, ceil(longer side / cap))
// rows and columns (so the rectangle search sees at most cap x cap cells),
// searched by text_box_from_mask and scaled back. Absent ratios come from
// BOX_TUNING. Never fails: an empty body, a subsampled body under 8 cells on
// a side, or an empty rectangle give _fallback_box. cap < 1 counts as 1.
raster::BoxI text_box(const BuiltBubble& built, std::optional<double> inset_ratio = std::nullopt,
                      std::optional<double> close_ratio = std::nullopt, int cap = 180);

// The central 60% of the body box: (bx + 0.2 bw, by + 0.2 bh, 0.6 bw, 0.6 bh), truncated.
raster::BoxI _fallback_box(const BuiltBubble& built);

// `box` scaled by `scale` horizontally and `scale_y` (or `scale`) vertically
// about its centre, then moved by (dx, dy): w' = max(8, round(w * sx)),
// x' = round(x + (w - w') / 2 + dx), likewise vertically; rounding halves to
// even. Never smaller than 8 x 8. A factor or shift that is not finite counts
// as 1 or 0.
raster::BoxI adjust_text_box(const raster::BoxI& box, double scale = 1.0, double dx = 0, double dy = 0,
                             std::optional<double> scale_y = std::nullopt);

}  // namespace shapes
