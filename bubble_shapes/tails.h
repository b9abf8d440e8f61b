// Bubble tails: where a tail leaves the body, the triangle merged into the
// mask, and the chain of three circles drawn beside it.
//
// Everything works in the local supersampled canvas of build_bubble: the body
// box, the tip and the tail width arrive already moved and multiplied by the
// supersampling factor; the body mask is the body alone, before any tail.
// The same reproducibility rules as the bodies apply (see bodies.h).
#pragma once

#include <array>
#include <optional>
#include <string_view>
#include <vector>

#include "bubble_shapes/bodies.h"
#include "bubble_shapes/shape_tables.h"
#include "raster/draw.h"
#include "raster/image.h"

namespace shapes {

// Tail styles, in order, and their long labels. Any style other than
// "bubbles" draws a triangle.
inline constexpr std::array<std::string_view, 2> TAIL_STYLES = {"triangle", "bubbles"};
inline constexpr NamedTable<std::string_view, 2> TAIL_STYLE_LABELS{{{
    {"triangle", "🔺 三角（ふつう）"},
    {"bubbles", "⚫ 丸（不連続・思考）"},
}}};

// From the body-box centre (cx, cy) along the unit direction (dx, dy) to the
// tip at distance dist; the ray leaves the body at distance edge.
struct TailAxis {
  double cx = 0, cy = 0, dx = 0, dy = 0, dist = 0, edge = 0;
};

// Distance walked from (cx, cy) along (dx, dy), one pixel a step, while still
// inside the mask: the d-th sample (d = 1, 2, ...) is pixel
// (round(cx + dx*d), round(cy + dy*d)), halves to even; the first sample that
// is outside the array or unset returns d - 1. At most `limit` (whose last
// sample may lie up to one pixel beyond it). A start or direction that is not
// finite, or a limit that is not a number, gives 0; a zero direction samples
// the start pixel only (limit when it is set).
double _exit_distance(const raster::Mask& mask, double cx, double cy, double dx, double dy, double limit);

// The tail axis, or nullopt when the tip is not clearly outside the body: at
// the box centre, inside the body, at most 2 pixels beyond the last body pixel
// on the ray, or when the first step from the centre already leaves the body.
std::optional<TailAxis> _tail_axis(const raster::Mask& body_mask, const raster::BoxI& box, raster::PointD tip);

// The triangle's corners: the two ends of its base, buried in the body at
// 0.9 * edge from the centre with half-width max(2, tail_width / 2) (times
// 0.72 for "shout"), and the tip. nullopt without an axis.
std::optional<std::array<raster::PointD, 3>> _triangle_tail(const raster::Mask& body_mask, const raster::BoxI& box,
                                                            raster::PointD tip, std::string_view shape,
                                                            double tail_width);

// Fills the triangle with `value` into `canvas`, which already holds the body;
// nothing without an axis. `canvas` may be the body mask itself (then value 1):
// the axis is found before anything is drawn.
void _draw_triangle_tail(raster::GrayImage& canvas, const raster::Mask& body_mask, const raster::BoxI& box,
                         raster::PointD tip, std::string_view shape, double tail_width, uint8_t value = 255);

// The three circles of a "bubbles" tail, nearest the body first: centres on
// the axis at edge + (dist - edge) * 0.34, 0.64, 0.92 from the centre, radii
// max(2, tail_width / 2) * 0.6, 0.4, 0.24. Empty without an axis.
std::vector<Circle> _bubble_tail_circles(const raster::Mask& body_mask, const raster::BoxI& box, raster::PointD tip,
                                         double tail_width);

}  // namespace shapes
