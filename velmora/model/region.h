// The selection being edited on the open page, and the pointer drag in progress.
// Coordinates are page pixels.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

#include "raster/image.h"

namespace velmora {

using PointI = std::array<int, 2>;  // x, y

// A new bubble, or fixing what the page already shows.
enum class RegionKind { Text, Bubble };
// How a text region was made: a clicked interior or a dragged rectangle.
enum class SelMode { Detect, Rect };

// The names a record stores.
inline constexpr const char* SEL_MASK = "detect";
inline constexpr const char* SEL_RECT = "rect";
constexpr const char* sel_mode_name(SelMode m) { return m == SelMode::Detect ? SEL_MASK : SEL_RECT; }

struct Region {
  RegionKind kind = RegionKind::Text;
  SelMode mode = SelMode::Rect;  // text regions only
  raster::BoxI box;  // bubble: body box; detect: text box inside the interior; rect: the rectangle
  // The interior found by a click, page-sized; absent for rectangles and bubbles.
  // Shared, never changed once made.
  std::shared_ptr<const raster::Mask> mask;
  raster::Bounds mask_bounds;  // the mask's set pixels, exclusive ends
  std::optional<PointI> tail;  // bubble: tail tip
  int64_t seed = 0;            // bubble: seed of the irregular outline, kept as stored
};

// What a press started dragging.
enum class DragKind {
  New,                                                   // a rubber band for a new region
  Move, ResizeNW, ResizeNE, ResizeSW, ResizeSE, Tail,    // the region
  TextMove, TextResizeNW, TextResizeNE, TextResizeSW, TextResizeSE,  // a bubble's text area
};

struct Drag {
  DragKind kind = DragKind::New;
  int sx = 0, sy = 0;  // page coordinates of the press
  bool moved = false;
  raster::BoxI box0;                   // region drags: the box at the press
  std::optional<PointI> tail0;         // region drags: the tail at the press
  std::optional<raster::BoxI> tbox0;   // text-area drags: the text box at the press
};

}  // namespace velmora
