// The bubble controls' tables: per shape its adjusted parameter with range,
// step and editor default (ADJ_SPEC, ADJ_DEFAULT), its count parameter
// (COUNT_SPEC) and its start text scale (TEXT_SCALE_DEFAULT); the short labels
// of the shape and tail-style buttons; the ranges of the numeric fields.
// Shapes are in the engine's SHAPES order; its constants are not retyped here.
#pragma once

#include <array>
#include <string_view>

#include "bubble_shapes/shape_tables.h"

namespace velmora {

// A numeric field's range and step.
struct FieldRange {
  double lo, hi, step;
};

struct AdjSpec {
  const char* shape;
  const char* param;            // the shape's adjusted parameter
  FieldRange range;
  double editor_default;        // ADJ_DEFAULT
  const char* count_param;      // COUNT_SPEC: "lobes", "spikes" or nullptr
  double text_scale_default;    // TEXT_SCALE_DEFAULT
};

inline constexpr std::array<AdjSpec, 5> SHAPE_TABLE = {{
    {"normal", "corner_ratio", {0.0, 0.5, 0.01}, shapes::CORNER_RATIO, nullptr, 1.0},
    {"oval", "oval_power", {2.0, 4.0, 0.1}, shapes::OVAL_POWER, nullptr, 1.0},
    {"thought", "lobe_size", {0.05, 0.2, 0.005}, shapes::LOBE_RATIO, "lobes", 1.05},
    {"shout", "spike_depth", {0.3, 0.95, 0.01}, shapes::SHOUT_INNER, "spikes", 1.05},
    // Square corners by default in the editor; a record without a ratio still
    // replays with the engine's CORNER_RATIO.
    {"narration", "corner_ratio", {0.0, 0.5, 0.01}, 0.0, nullptr, 1.0},
}};
static_assert(SHAPE_TABLE.size() == shapes::SHAPES.size());

// The row of `shape`, or nullptr for an unknown shape.
constexpr const AdjSpec* shape_spec(std::string_view shape) {
  for (const auto& s : SHAPE_TABLE)
    if (shape == s.shape) return &s;
  return nullptr;
}

// The shape buttons' labels, in SHAPES order.
inline constexpr shapes::NamedTable<std::string_view, 5> SHAPE_LABELS_SHORT{{{
    {"normal", "💬普通"},
    {"oval", "⬭楕円"},
    {"thought", "💭思考"},
    {"shout", "💥叫び"},
    {"narration", "▭ナレータ"},
}}};

// The tail-style buttons' labels.
inline constexpr shapes::NamedTable<std::string_view, 2> TAIL_LABELS_SHORT{{{
    {"triangle", "🔺三角"},
    {"bubbles", "⚫丸"},
}}};

// Ranges of the whole-number fields; the adjustment field's follows the shape.
inline constexpr FieldRange LINE_WIDTH_RANGE = {1, 12, 1};
inline constexpr FieldRange TAIL_WIDTH_RANGE = {8, 70, 1};
inline constexpr FieldRange COUNT_RANGE = {0, 40, 1};
inline constexpr FieldRange TEXT_SIZE_RANGE = {9, 64, 1};
inline constexpr FieldRange TEXT_SCALE_RANGE = {0.3, 3.0, 0};

}  // namespace velmora
