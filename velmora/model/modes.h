// The editor's two modes: fixing existing lettering and placing new bubbles,
// with their labels, colours and hints. The Tk side builds the mode panel and
// its help window from these rows; the model shows the badge and the hint.
#pragma once

#include <array>
#include <optional>
#include <string_view>

namespace velmora {

enum class Mode { Fix, Bubble };

inline constexpr const char* MODE_FIX = "fix";
inline constexpr const char* MODE_BUBBLE = "bubble";

struct ModeLook {
  Mode mode;
  const char* name;   // the value of var_mode
  const char* label;  // MODE_LABELS
  const char* color;  // MODE_COLORS
  const char* hint;   // MODE_HINTS
};

// In the order of the mode panel: the fixing mode first.
inline constexpr std::array<ModeLook, 2> MODES = {{
    {Mode::Fix, MODE_FIX, "🎯 直す・消す（クリック／ドラッグ）", "#1d4ed8",
     "🎯 フキダシをクリック（または直したい所をドラッグ）→ 文字を書けば写植、空のままなら塗って消すだけ → "
     "枠の中をダブルクリック（または「✅ 適用」）で確定"},
    {Mode::Bubble, MODE_BUBBLE, "💬 フキダシを置く（ドラッグ）", "#7c3aed",
     "💬 何もない所をドラッグ → フキダシ。枠の中をダブルクリック（または「✅ 適用」）で確定。"
     "置いたフキダシをクリックすると手直しできます"},
}};

constexpr const ModeLook& mode_look(Mode m) { return m == Mode::Fix ? MODES[0] : MODES[1]; }

// The mode named by a var_mode value; nullopt for any other text.
constexpr std::optional<Mode> mode_from_name(std::string_view name) {
  for (const auto& m : MODES)
    if (name == m.name) return m.mode;
  return std::nullopt;
}

}  // namespace velmora
