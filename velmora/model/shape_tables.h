// Per-shape tables of the bubble controls, in the shape order of the bubble engine.
#pragma once

#include <array>
#include <string_view>

namespace velmora {

struct AdjSpec {
  const char* shape;
  const char* param;  // the shape's adjusted parameter
  double lo, hi, step;
  double editor_default;        // ADJ_DEFAULT
  const char* count_param;      // COUNT_SPEC: "lobes", "spikes" or nullptr
  double text_scale_default;    // TEXT_SCALE_DEFAULT
};

inline constexpr std::array<AdjSpec, 5> SHAPE_TABLE = {{
    {"normal", "corner_ratio", 0.0, 0.5, 0.01, 0.28, nullptr, 1.0},
    {"oval", "oval_power", 2.0, 4.0, 0.1, 2.6, nullptr, 1.0},
    {"thought", "lobe_size", 0.05, 0.2, 0.005, 0.105, "lobes", 1.05},
    {"shout", "spike_depth", 0.3, 0.95, 0.01, 0.7, "spikes", 1.05},
    {"narration", "corner_ratio", 0.0, 0.5, 0.01, 0.0, nullptr, 1.0},
}};

// The row of `shape`, or nullptr for an unknown shape.
constexpr const AdjSpec* shape_spec(std::string_view shape) {
  for (const auto& s : SHAPE_TABLE)
    if (shape == s.shape) return &s;
  return nullptr;
}

}  // namespace velmora
