// The selection being edited on the open page, and the pointer drag in progress.
// Coordinates are page pixels.
#pragma once

#include <array>
#include <memory>
#include <optional>
#include <string>

#include "raster/image.h"

namespace velmora {

using PointI = std::array<int, 2>;  // x, y

struct Region {
  std::string kind;  // "bubble" or "text"
  std::string mode;  // text regions: "detect" (a clicked interior) or "rect" (a dragged rectangle)
  raster::BoxI box;  // bubble: body box; detect: text box inside the interior; rect: the rectangle
  // The interior found by a click, page-sized; absent for rectangles and bubbles.
  // Shared, never changed once made.
  std::shared_ptr<const raster::Mask> mask;
  std::optional<PointI> tail;  // bubble: tail tip
  int seed = 0;                // bubble: seed of the irregular outline
};

struct Drag {
  std::string kind;
  int sx = 0, sy = 0;  // page coordinates of the press
  bool moved = false;
  raster::BoxI box0;                   // region drags: the box at the press
  std::optional<PointI> tail0;         // region drags: the tail at the press
  std::optional<raster::BoxI> tbox0;   // text-area drags: the text box at the press
};

}  // namespace velmora
