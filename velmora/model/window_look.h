// Platform constants and the window's look, as data the Tk side reads when it
// builds the widgets.
#pragma once

#include <array>
#include <string_view>
#include <vector>

namespace velmora {

#if defined(__APPLE__)
inline constexpr bool IS_MAC = true;
#else
inline constexpr bool IS_MAC = false;
#endif
// Modifier name inside Tk binding strings, and the same key's name in texts.
inline constexpr const char* OPT_MOD = IS_MAC ? "Option" : "Alt";
inline constexpr const char* OPT_KEY = IS_MAC ? "option" : "Alt";

// A Tk font: (family, size in points[, "bold"]).
struct FontSpec {
  const char* family;
  int size;
  bool bold = false;
};

struct WindowFonts {
  FontSpec font_main;   // labels, check boxes, spin boxes, unstyled buttons
  FontSpec font_bold;   // styled buttons, panel titles, section labels
  FontSpec font_title;  // the title in the head bar
  FontSpec font_code;   // operation log, page list, cursor readout
  FontSpec font_small;  // the page legend
};

constexpr WindowFonts window_fonts(bool is_mac = IS_MAC) {
  if (is_mac)
    return {{"Hiragino Sans", 10}, {"Hiragino Sans", 10, true}, {"Hiragino Sans", 17, true},
            {"Menlo", 9}, {"Menlo", 8}};
  return {{"Meiryo", 9}, {"Meiryo", 9, true}, {"Yu Gothic UI", 17, true}, {"Consolas", 9},
          {"Consolas", 8}};
}

// Button styles by kind: background, text colour, colour while pressed or hovered.
struct ButtonStyle {
  const char* kind;
  const char* bg;
  const char* fg;
  const char* hl;
};
inline constexpr std::array<ButtonStyle, 4> BTN = {{
    {"primary", "#dbeafe", "#1d4ed8", "#93c5fd"},
    {"ok", "#d1fae5", "#047857", "#6ee7b7"},
    {"warn", "#fef3c7", "#b45309", "#fcd34d"},
    {"danger", "#fee2e2", "#b91c1c", "#fca5a5"},
}};
inline constexpr const char* BTN_DISABLED_FG = "#9ca3af";

// The style of `kind`; "primary" for a kind not in the table.
constexpr const ButtonStyle& btn_style(std::string_view kind) {
  for (const auto& s : BTN)
    if (kind == s.kind) return s;
  return BTN[0];
}

// Tk event sequences of the undo and redo keys on the main window.
inline std::vector<const char*> undo_key_sequences(bool is_mac = IS_MAC) {
  if (is_mac) return {"<Command-z>"};
  return {"<Control-z>"};
}
inline std::vector<const char*> redo_key_sequences(bool is_mac = IS_MAC) {
  if (is_mac) return {"<Command-Shift-Z>", "<Command-Shift-z>"};
  return {"<Control-y>", "<Control-Shift-Z>", "<Control-Shift-z>"};
}

}  // namespace velmora
