/*
 * Turns what the bubble controls and the text box hold into the maps stored in a bubble record.
 * Shape parameters are laid down in layers, each overwriting the one before, while the key order
 * is fixed by the first. Text layouts all pass through make_text_layout, so the limits on scale
 * and shift stand in one place.
 */
#include "velmora/model/shape_params.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "bubble_shapes/shape_tables.h"
#include "velmora/model/shape_tables.h"

namespace velmora {

double round_places(double v, int places) {
  const double scale = std::pow(10.0, places);
  // nearbyint follows the rounding mode, by default halves to even: 0.125 at 2 places becomes
  // 12.5, then 12, then 0.12.
  return std::nearbyint(v * scale) / scale;
}

Json make_shape_params(const ShapeControls& c, const ShapeMemory& memory) {
  Json p = Json::object();
  p["shape"] = c.shape;
  p["line_width"] = static_cast<int>(c.line_width);
  p["tail_width"] = static_cast<int>(c.tail_width);
  p["tail_style"] = c.tail_style;
  p["corner_ratio"] = shapes::CORNER_RATIO;
  p["lobe_size"] = shapes::LOBE_RATIO;
  p["spike_depth"] = shapes::SHOUT_INNER;
  p["oval_power"] = shapes::OVAL_POWER;
  p["lobes"] = 0;
  p["spikes"] = 0;
  // Only names of the set: the memory keeps what a record held, but the key
  // order stays the set's.
  for (const auto& [name, value] : memory)
    if (p.contains(name)) p[name] = value;
  // Comes last so that the controls win over the memory. An unknown shape has no row and keeps the
  // values so far.
  if (const AdjSpec* row = shape_spec(c.shape)) {
    p[row->param] = c.adjustment;
    if (row->count_param) p[row->count_param] = static_cast<int>(c.count);
  }
  return p;
}

Json text_layout_record(const TextLayout& l) {
  Json j = Json::object();
  j["text_scale"] = round_places(l.text_scale_x, 4);
  j["text_scale_y"] = round_places(l.text_scale_y, 4);
  j["text_dx"] = l.text_dx;
  j["text_dy"] = l.text_dy;
  return j;
}

TextLayout make_text_layout(double sx, double sy, double dx, double dy) {
  auto scale = [](double v) {
    // Clamping would let NaN through, and infinity would become a limit; both give 1.0 instead.
    if (!std::isfinite(v)) return 1.0;
    return std::clamp(v, TEXT_SCALE_RANGE.lo, TEXT_SCALE_RANGE.hi);
  };
  auto shift = [](double v) {
    if (!std::isfinite(v)) return 0;
    // The bound of 2^30 keeps the cast within int; -7.9 becomes -7.
    return static_cast<int>(std::clamp(std::trunc(v), -1073741824.0, 1073741824.0));
  };
  return {scale(sx), scale(sy), shift(dx), shift(dy)};
}

std::string text_readout(const TextLayout& l) {
  char buf[96];
  std::snprintf(buf, sizeof buf, "広さ %.2f×%.2f　ずれ %+d,%+d", l.text_scale_x, l.text_scale_y, l.text_dx, l.text_dy);
  return buf;
}

TextLayout layout_from_box(const raster::BoxI& box, const raster::BoxI& a) {
  const double sx = static_cast<double>(box.w) / std::max(1, a.w);
  const double sy = static_cast<double>(box.h) / std::max(1, a.h);
  const double dx = (box.x + box.w / 2.0) - (a.x + a.w / 2.0);
  const double dy = (box.y + box.h / 2.0) - (a.y + a.h / 2.0);
  return make_text_layout(sx, sy, dx, dy);
}

}  // namespace velmora
