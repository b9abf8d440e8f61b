// What a click on a bubble finds: its light interior (holes filled), the
// lettering box inside it and, when asked, the paper colour under it.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "raster/image.h"

namespace velmora {

struct DetectedBubble {
  std::shared_ptr<const raster::Mask> mask;  // page-sized; null when nothing was found
  raster::Bounds bounds;                     // the mask's set pixels, exclusive ends
  raster::BoxI box;                          // the lettering box, page pixels
  std::optional<raster::Rgb> paper;          // sampled when asked
  std::string reason;                        // why nothing was found
};

// The bubble under page pixel (ix, iy) of `page`. The lettering box is
// text_box_from_mask on the mask cut to its bounds, moved back onto the page;
// with `sample`, the paper colour is the dominant colour under the mask
// (`sample` itself when there is nothing to sample). The box and the colour
// are worked out side by side.
DetectedBubble detect_bubble(const raster::RgbImage& page, int ix, int iy,
                             std::optional<raster::Rgb> sample = std::nullopt);

}  // namespace velmora
