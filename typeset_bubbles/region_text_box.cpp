#include "typeset_bubbles/region_text_box.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "raster/distance_transform.h"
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

// A copy of `m` inside `pad` false rows and columns on every side.
raster::Mask padded(const raster::Mask& m, int pad) {
  raster::Mask out(m.width() + 2 * pad, m.height() + 2 * pad, 0);
  for (int y = 0; y < m.height(); ++y) {
    std::memcpy(out.at(pad, y + pad), m.row(y), static_cast<size_t>(m.width()));
  }
  return out;
}

void threshold_into(const std::vector<int32_t>& d, int32_t limit, bool at_most, raster::Mask& out) {
  uint8_t* __restrict o = out.data();
  const int32_t* __restrict p = d.data();
  const size_t n = d.size();
  if (at_most) {
    for (size_t i = 0; i < n; ++i) o[i] = p[i] <= limit;
  } else {
    for (size_t i = 0; i < n; ++i) o[i] = p[i] > limit;
  }
}

}  // namespace

raster::Mask disk(double r) {
  if (!(r < kMaxRadius)) throw std::invalid_argument("disk: radius too large");
  const int ri = std::max(1, static_cast<int>(std::trunc(std::isnan(r) ? 1.0 : std::max(r, -1.0))));
  return raster::disk_element(ri);
}

// The closing and the inset are thresholds of exact distance transforms. The
// false border the region is padded with only has to keep the closing off the
// raster's edge: close_r + 1 cells do that (the dilation stays within close_r
// of the region, and an erosion disc reaching past the edge also covers a false
// cell of the border row). The rectangle search ignores everything outside the
// true cells' bounds, so a wider border would change nothing.
InscribedRect text_box_from_mask(const raster::Mask& sub_mask, double close_ratio, double inset_ratio) {
  const int mn = std::min(sub_mask.width(), sub_mask.height());
  const int close_r = radius_from(std::floor(mn * close_ratio));
  const int inset_r = radius_from(std::floor(mn * inset_ratio));
  const int margin = close_r + inset_r + 4;
  const InscribedRect nothing{-margin, -margin, 0, 0};
  if (!raster::true_bounds(sub_mask)) return nothing;

  const int pad = close_r + 1;
  raster::Mask work = padded(raster::fill_holes(sub_mask), pad);
  thread_local std::vector<int32_t> dist;
  const int32_t close_sq = close_r * close_r, inset_sq = inset_r * inset_r;

  raster::squared_distance_to(work, true, false, dist);
  threshold_into(dist, close_sq, true, work);  // dilated
  raster::squared_distance_to(work, false, true, dist);
  threshold_into(dist, close_sq, false, work);  // closed
  raster::squared_distance_to(work, false, true, dist);
  raster::Mask inset(work.width(), work.height(), 0);
  threshold_into(dist, inset_sq, false, inset);

  const InscribedRect r = raster::largest_inscribed_rect(raster::true_bounds(inset) ? inset : work);
  if (r.height == 0) return nothing;
  return {r.top - pad, r.left - pad, r.height, r.width};
}

}  // namespace typeset
