// The values that shape a placed bubble apart from its region: the shape
// parameter set (shape, widths, tail style, the six adjusters) and the text
// layout (the text area's scale and shift against the bubble's auto text box).
// Both are plain maps, copied into bubble records in their key order and read
// back by replay through bubble_engine_args and text_box_of.
#pragma once

#include <map>
#include <optional>
#include <string>

#include "raster/image.h"
#include "velmora/model/records.h"

namespace velmora {

// Remembered adjusters of one shape, parameter name to value.
using ShapeMemory = std::map<std::string, Json>;

// The text area of a bubble relative to its auto text box: scales about its
// centre and a shift of the centre, page pixels.
struct TextLayout {
  double text_scale_x = 1.0, text_scale_y = 1.0;
  int text_dx = 0, text_dy = 0;
  friend bool operator==(const TextLayout&, const TextLayout&) = default;
};

// What the bubble controls hold, already read as numbers.
struct ShapeControls {
  std::string shape;
  double line_width = 3;   // whole, 1..12
  double tail_width = 26;  // whole, 8..70
  std::string tail_style;
  double adjustment = 0;   // the shape's adjusted parameter
  double count = 0;        // lobes or spikes of "thought" and "shout", whole, 0..40
};

// The shape parameter set, keys in the order "shape", "line_width",
// "tail_width", "tail_style", "corner_ratio", "lobe_size", "spike_depth",
// "oval_power", "lobes", "spikes": the engine's defaults, overwritten by the
// shape's memory, then by the shape's own adjustment and count from the controls.
Json make_shape_params(const ShapeControls& controls, const ShapeMemory& memory);

// The text layout record: "text_scale" and "text_scale_y" rounded to 4
// decimals (halves to even), "text_dx" and "text_dy".
Json text_layout_record(const TextLayout& layout);

// A layout with the scales clamped to [0.3, 3.0] and the shifts cut toward zero.
TextLayout make_text_layout(double sx, double sy, double dx, double dy);

// "広さ 1.05×1.05　ずれ +0,+0"
std::string text_readout(const TextLayout& layout);

// The layout that puts the text area at `box` on a bubble whose auto text box
// is `auto_box`: scales w / max(1, aw) and h / max(1, ah), shifts between the
// centres cut toward zero.
TextLayout layout_from_box(const raster::BoxI& box, const raster::BoxI& auto_box);

// `v` rounded to `places` decimals, halves to even.
double round_places(double v, int places);

}  // namespace velmora
