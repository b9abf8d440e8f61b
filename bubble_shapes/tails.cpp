/*
 * Finds where the ray from the body box's centre to the tip leaves the body, and builds both kinds
 * of tail from that one axis. _tail_axis makes the direction a unit vector and has _exit_distance
 * walk the mask along it. The triangle and the circles both start from its result and come out
 * empty when there is no axis. Nothing is kept between calls.
 */
#include "bubble_shapes/tails.h"

#include <algorithm>
#include <cmath>

namespace shapes {

double _exit_distance(const raster::Mask& mask, double cx, double cy, double dx, double dy, double limit) {
  // A NaN coordinate would make every range comparison below false and reach the cast to int,
  // which is undefined. A NaN limit would skip the loop and be returned as the distance.
  if (!std::isfinite(cx) || !std::isfinite(cy) || !std::isfinite(dx) || !std::isfinite(dy) || std::isnan(limit))
    return 0.0;
  double d = 0.0;
  while (d < limit) {
    d += 1.0;
    const double px = std::nearbyint(cx + dx * d), py = std::nearbyint(cy + dy * d);
    // The range is tested on the doubles, before the casts, so a huge coordinate never overflows
    // an int.
    if (px < 0.0 || py < 0.0 || px >= mask.width() || py >= mask.height() ||
        !mask.get(static_cast<int>(px), static_cast<int>(py)))
      return d - 1.0;
    if (dx == 0.0 && dy == 0.0) break;  // every sample is this one pixel: the walk never leaves
  }
  return limit;
}

std::optional<TailAxis> _tail_axis(const raster::Mask& body_mask, const raster::BoxI& box, raster::PointD tip) {
  const double cx = box.x + box.w / 2.0, cy = box.y + box.h / 2.0;
  const double vx = tip.x - cx, vy = tip.y - cy;
  const double dist = std::sqrt(vx * vx + vy * vy);
  if (!std::isfinite(dist) || dist < 0.000001) return std::nullopt;
  const double dx = vx / dist, dy = vy / dist;
  const double edge = _exit_distance(body_mask, cx, cy, dx, dy, dist);
  // With dist 50, an edge of 47 gives a tail and 48 does not. A tip inside the body usually walks
  // the full limit, so edge equals dist and is refused here too.
  if (edge <= 0.0 || edge >= dist - 2.0) return std::nullopt;
  return TailAxis{cx, cy, dx, dy, dist, edge};
}

std::optional<std::array<raster::PointD, 3>> _triangle_tail(const raster::Mask& body_mask, const raster::BoxI& box,
                                                            raster::PointD tip, std::string_view shape,
                                                            double tail_width) {
  const auto axis = _tail_axis(body_mask, box, tip);
  if (!axis) return std::nullopt;
  double half = std::max(2.0, tail_width / 2.0);
  // Applied after the minimum of 2, so a very thin "shout" tail can have a half-width of 1.44.
  if (shape == "shout") half *= 0.72;
  // The unit direction turned a quarter, so the base lies square to the axis and half is in
  // pixels.
  const double ux = -axis->dy, uy = axis->dx;
  const double along = 0.9 * axis->edge;
  const double bx = axis->cx + axis->dx * along, by = axis->cy + axis->dy * along;
  return std::array<raster::PointD, 3>{
      raster::PointD{bx + ux * half, by + uy * half}, raster::PointD{bx - ux * half, by - uy * half}, tip};
}

void _draw_triangle_tail(raster::GrayImage& canvas, const raster::Mask& body_mask, const raster::BoxI& box,
                         raster::PointD tip, std::string_view shape, double tail_width, uint8_t value) {
  const auto corners = _triangle_tail(body_mask, box, tip, shape, tail_width);
  if (!corners) return;
  raster::fill_polygon(canvas, std::span<const raster::PointD>(*corners), {value});
}

std::vector<Circle> _bubble_tail_circles(const raster::Mask& body_mask, const raster::BoxI& box, raster::PointD tip,
                                         double tail_width) {
  std::vector<Circle> out;
  const auto axis = _tail_axis(body_mask, box, tip);
  if (!axis) return out;
  const double half = std::max(2.0, tail_width / 2.0);
  constexpr double kSteps[3][2] = {{0.34, 0.6}, {0.64, 0.4}, {0.92, 0.24}};
  for (const auto& [fraction, scale] : kSteps) {
    // With edge 40, dist 90 and tail_width 20, the centres lie at 57, 72 and 86 with radii 6, 4
    // and 2.4.
    const double along = axis->edge + (axis->dist - axis->edge) * fraction;
    out.push_back({axis->cx + axis->dx * along, axis->cy + axis->dy * along, half * scale});
  }
  return out;
}

}  // namespace shapes
