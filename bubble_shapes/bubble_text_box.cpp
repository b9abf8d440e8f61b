/*
 * Turns a built bubble's body mask into a text rectangle in page pixels, then resizes and moves
 * such a rectangle on request. text_box bounds the set pixels, thins them to a coarse mask for the
 * rectangle search, and maps the result back to the page. adjust_text_box needs only a box, so it
 * runs after text_box. No state is kept between calls.
 */
#include "bubble_shapes/bubble_text_box.h"

#include <algorithm>
#include <cmath>

#include "typeset_bubbles/region_text_box.h"

namespace shapes {
namespace {

// Clamping to +-2^30 first keeps the cast defined for huge or infinite values.
int to_int(double v) {
  return static_cast<int>(std::clamp(v, -1073741824.0, 1073741824.0));
}

}  // namespace

raster::BoxI _fallback_box(const BuiltBubble& built) {
  const raster::BoxI& b = built.box;
  return {to_int(std::trunc(b.x + 0.2 * b.w)), to_int(std::trunc(b.y + 0.2 * b.h)), to_int(std::trunc(0.6 * b.w)),
          to_int(std::trunc(0.6 * b.h))};
}

raster::BoxI text_box(const BuiltBubble& built, std::optional<double> inset_ratio, std::optional<double> close_ratio,
                      int cap) {
  const BoxTuning& tuning = BOX_TUNING.contains(built.shape) ? BOX_TUNING.at(built.shape) : BOX_TUNING.at("normal");
  const double close = close_ratio.value_or(tuning.close), inset = inset_ratio.value_or(tuning.inset);
  const raster::Mask& body = built.body;

  // The inverted start bounds leave tx1 at -1 when no pixel is set, which marks an empty body.
  int tx0 = body.width(), ty0 = body.height(), tx1 = -1, ty1 = -1;
  for (int y = 0; y < body.height(); ++y) {
    const uint8_t* r = body.row(y);
    int first = -1, last = -1;
    for (int x = 0; x < body.width(); ++x)
      if (r[x]) {
        if (first < 0) first = x;
        last = x;
      }
    if (first < 0) continue;
    tx0 = std::min(tx0, first);
    tx1 = std::max(tx1, last);
    ty0 = std::min(ty0, y);
    ty1 = y;
  }
  if (tx1 < 0) return _fallback_box(built);

  const int sub_w = tx1 - tx0 + 1, sub_h = ty1 - ty0 + 1;
  const long long longer = std::max(sub_w, sub_h), limit = std::max(1, cap);
  // Rounds up: a longer side of 400 with cap 180 gives 579 / 180 = 3, hence 134 cells; the last
  // one reads offset 399, still inside.
  const int step = static_cast<int>(std::max(1LL, (longer + limit - 1) / limit));
  const int mw = (sub_w + step - 1) / step, mh = (sub_h + step - 1) / step;
  if (mw < 8 || mh < 8) return _fallback_box(built);
  raster::Mask sub(mw, mh);
  for (int j = 0; j < mh; ++j) {
    const uint8_t* src = body.row(ty0 + j * step) + tx0;
    uint8_t* dst = sub.row(j);
    for (int i = 0; i < mw; ++i) dst[i] = src[static_cast<size_t>(i) * step];
  }
  const typeset::InscribedRect r = typeset::text_box_from_mask(sub, close, inset);
  if (r.height <= 0 || r.width <= 0) return _fallback_box(built);
  // Cells become body pixels through step, then page pixels through the bounds' corner and the
  // origin.
  return {built.origin.x + tx0 + std::max(0, r.left) * step, built.origin.y + ty0 + std::max(0, r.top) * step,
          r.width * step, r.height * step};
}

raster::BoxI adjust_text_box(const raster::BoxI& box, double scale, double dx, double dy,
                             std::optional<double> scale_y) {
  const double sx = std::isfinite(scale) ? scale : 1.0;
  double sy = scale_y.value_or(scale);
  if (!std::isfinite(sy)) sy = 1.0;
  if (!std::isfinite(dx)) dx = 0.0;
  if (!std::isfinite(dy)) dy = 0.0;
  const int nw = std::max(8, to_int(std::nearbyint(box.w * sx)));
  const int nh = std::max(8, to_int(std::nearbyint(box.h * sy)));
  // Centring uses the clamped nw: x 10, w 4 at scale 1 becomes x 8, w 8, with the centre still at
  // 12.
  const int nx = to_int(std::nearbyint(box.x + (box.w - nw) / 2.0 + dx));
  const int ny = to_int(std::nearbyint(box.y + (box.h - nh) / 2.0 + dy));
  return {nx, ny, nw, nh};
}

}  // namespace shapes
