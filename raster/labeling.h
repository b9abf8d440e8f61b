// Connected components of a mask, 4-connectivity (pixels sharing an edge).
#pragma once

#include <cstdint>
#include <vector>

#include "raster/image.h"

namespace raster {

// Component numbers of a mask: ids[y * width + x] is 0 for a false pixel and
// otherwise the number of its component, 1 .. count. Components are numbered
// in the order in which a row-by-row scan from the top-left meets their first
// pixel.
struct Labels {
  int width = 0, height = 0, count = 0;
  std::vector<int32_t> ids;
  int32_t at(int x, int y) const { return ids[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)]; }
};

Labels label_components_4(const Mask& m);

}  // namespace raster
