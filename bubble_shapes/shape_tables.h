// The public catalogue of bubble shapes: names, labels, editor defaults and
// default ratios. Everything here is a compile-time constant.
#pragma once

#include <array>
#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

namespace shapes {

// A small constant map from names to values, kept in its declared order.
template <class V, size_t N>
struct NamedTable {
  std::array<std::pair<std::string_view, V>, N> entries;

  // The value for `key`, or null when the key is not in the table.
  constexpr const V* find(std::string_view key) const {
    for (const auto& e : entries)
      if (e.first == key) return &e.second;
    return nullptr;
  }
  constexpr bool contains(std::string_view key) const { return find(key) != nullptr; }
  // The value for `key`; throws std::out_of_range naming the key when absent.
  const V& at(std::string_view key) const {
    if (const V* v = find(key)) return *v;
    throw std::out_of_range("no entry: " + std::string(key));
  }
  constexpr auto begin() const { return entries.begin(); }
  constexpr auto end() const { return entries.end(); }
  static constexpr size_t size() { return N; }
};

// The shape names, in the order of the editor's shape buttons.
inline constexpr std::array<std::string_view, 5> SHAPES = {"normal", "oval", "thought", "shout", "narration"};

inline constexpr double CORNER_RATIO = 0.28;  // corner radius / shorter side ("normal", "narration")
inline constexpr double LOBE_RATIO = 0.105;   // lobe radius / shorter side ("thought"); margin floor too
inline constexpr double SHOUT_INNER = 0.7;    // valley radius / outer radius ("shout")
inline constexpr double SPIKE_PITCH = 0.22;   // spike spacing along the perimeter / shorter side
inline constexpr double OVAL_POWER = 2.6;     // superellipse exponent ("oval"); 2 is an ellipse

inline constexpr NamedTable<std::string_view, 5> SHAPE_LABELS{{{
    {"normal", "💬 普通"},
    {"oval", "⬭ 楕円"},
    {"thought", "💭 思考（雲）"},
    {"shout", "💥 叫び"},
    {"narration", "▭ ナレーション"},
}}};

// The editor's default for the tail switch of each shape.
inline constexpr NamedTable<bool, 5> HAS_TAIL{{{
    {"normal", true},
    {"oval", true},
    {"thought", true},
    {"shout", true},
    {"narration", false},
}}};

// The editor's default tail style of each shape, and the style build_bubble
// uses when none is given.
inline constexpr NamedTable<std::string_view, 5> DEFAULT_TAIL_STYLE{{{
    {"normal", "triangle"},
    {"oval", "triangle"},
    {"thought", "bubbles"},
    {"shout", "triangle"},
    {"narration", "triangle"},
}}};

// Bubble type of a page-script line -> shape. Callers use "normal" for a
// type not in the map.
inline constexpr NamedTable<std::string_view, 5> BUBBLE_TYPE_TO_SHAPE{{{
    {"Normal", "normal"},
    {"Thought", "thought"},
    {"Shout", "shout"},
    {"Narration", "narration"},
    {"Offscreen", "normal"},
}}};

constexpr bool is_shape(std::string_view name) {
  for (std::string_view s : SHAPES)
    if (s == name) return true;
  return false;
}

// Thrown for a shape name outside SHAPES; what() is "未知のフキダシ形状: {shape}".
class UnknownShapeError : public std::invalid_argument {
 public:
  explicit UnknownShapeError(std::string_view shape)
      : std::invalid_argument("未知のフキダシ形状: " + std::string(shape)) {}
};

}  // namespace shapes
