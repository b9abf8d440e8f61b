#include "typeset_bubbles/region_text_box.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>

#include "raster/fill_holes.h"
#include "raster/mask_ops.h"
#include "raster/morphology.h"

namespace typeset {

namespace {

// Radii beyond this are no region's; they would only ask for absurd padding.
constexpr double kMaxRadius = 1 << 20;

int radius_from(double v) {
  if (!(v >= 2.0)) return 2;  // also NaN and negative ratios
  if (v > kMaxRadius) throw std::invalid_argument("text box: closing or inset radius too large");
  return static_cast<int>(std::floor(v));
}

}  // namespace

raster::Mask disk(double r) {
  if (!(r < kMaxRadius)) throw std::invalid_argument("disk: radius too large");
  const int ri = std::max(1, static_cast<int>(std::trunc(std::isnan(r) ? 1.0 : std::max(r, -1.0))));
  return raster::disk_element(ri);
}

// The closing and the inset are disc tests (raster::within_disk), on two
// masks kept per thread. The false border the region is padded with only has
// to keep the closing off the raster's edge: close_r + 1 cells do that (the
// dilation stays within close_r of the region, and an erosion disc reaching
// past the edge also covers a false cell of the border row). The rectangle
// search ignores everything outside the true cells' bounds, so a wider border
// would change nothing.
InscribedRect text_box_from_mask(const raster::Mask& sub_mask, double close_ratio, double inset_ratio) {
  const int w = sub_mask.width(), h = sub_mask.height();
  const int mn = std::min(w, h);
  const int close_r = radius_from(std::floor(mn * close_ratio));
  const int inset_r = radius_from(std::floor(mn * inset_ratio));
  const int margin = close_r + inset_r + 4;
  const InscribedRect nothing{-margin, -margin, 0, 0};
  if (!raster::true_bounds(sub_mask)) return nothing;

  const int pad = close_r + 1;
  thread_local raster::Mask work, closed;
  work.reset(w + 2 * pad, h + 2 * pad, 0);
  for (int y = 0; y < h; ++y) std::memcpy(work.at(pad, y + pad), sub_mask.row(y), static_cast<size_t>(w));
  // The mask's own border stands in for the raster's.
  raster::fill_holes_within(work, raster::Bounds{pad, pad, pad + w, pad + h});
  raster::within_disk(work, true, false, close_r, false, closed);   // dilated
  raster::within_disk(closed, false, true, close_r, true, closed);  // closed
  raster::within_disk(closed, false, true, inset_r, true, work);    // inset

  const InscribedRect r = raster::largest_inscribed_rect(raster::true_bounds(work) ? work : closed);
  if (r.height == 0) return nothing;
  return {r.top - pad, r.left - pad, r.height, r.width};
}

}  // namespace typeset
