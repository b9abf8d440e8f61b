/*
 * Picks the bubble's mask at the clicked pixel, then derives the lettering box and, with a sample,
 * the paper colour from that mask in parallel jobs. When the pick finds no mask, only the reason
 * is passed on.
 */
#include "velmora/model/detect.h"

#include <algorithm>
#include <thread>

#include "typeset_bubbles/bubble_pick.h"
#include "typeset_bubbles/fill_color.h"
#include "typeset_bubbles/region_text_box.h"
#include "typeset_bubbles/worker_pool.h"

namespace velmora {

DetectedBubble detect_bubble(const raster::RgbImage& page, int ix, int iy, std::optional<raster::Rgb> sample) {
  DetectedBubble d;
  typeset::BubblePick pick = typeset::bubble_mask_at(page, ix, iy);
  if (!pick.mask) {
    d.reason = std::move(pick.reason);
    return d;
  }
  const raster::Bounds& b = pick.bounds;
  d.bounds = b;
  const raster::Mask& mask = *pick.mask;
  // The jobs share read-only inputs and write different fields of `d`, so they need no lock. Job 1
  // exists only when `sample` has a value.
  typeset::parallel_for(sample ? 2 : 1, std::max(1u, std::thread::hardware_concurrency()), [&](size_t job) {
    if (job == 1) {
      d.paper = typeset::auto_fill_color(page, mask, b, *sample);
      return;
    }
    raster::Mask sub(b.width(), b.height());
    for (int y = b.y0; y < b.y1; ++y) std::copy_n(mask.row(y) + b.x0, b.width(), sub.row(y - b.y0));
    const typeset::InscribedRect t = typeset::text_box_from_mask(sub);
    // Box coordinates count from the cut-out's corner: with b.x0 = 100 and t.left = 7 the page x
    // is 107.
    d.box = {b.x0 + t.left, b.y0 + t.top, t.width, t.height};
  });
  // `mask` refers to this object, so it may be moved away only after the jobs.
  d.mask = std::make_shared<const raster::Mask>(std::move(*pick.mask));
  return d;
}

}  // namespace velmora
