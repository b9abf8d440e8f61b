// The main window's widgets: layout, panels and the widget makers they share.
//
// The window is built from C++ and registers each widget of ui::WIDGETS under
// its name in the TkView; building ends by checking that exactly those names
// were registered. Controls call the handlers of the handler table through
// their Tcl commands (`::orinaka::go -1`); a name missing from the table is a
// mistake, and building the window fails on it.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "raster/image.h"
#include "velmora/tk/handler_table.h"
#include "velmora/tk/tk_host.h"
#include "velmora/tk/tk_view.h"

namespace velmora::tk {

// Tk named fonts of the window.
inline constexpr const char* FONT_MAIN = "velmora_font_main";
inline constexpr const char* FONT_BOLD = "velmora_font_bold";
inline constexpr const char* FONT_TITLE = "velmora_font_title";
inline constexpr const char* FONT_CODE = "velmora_font_code";
inline constexpr const char* FONT_SMALL = "velmora_font_small";

// The colours of the swatches when the window opens (the model's colours).
struct SwatchColors {
  raster::Rgb fill, line, erase, text, emph;
};

class MainWindow {
 public:
  // `controls`: the first value of each control variable (the model's values).
  MainWindow(TkHost& host, TkView& view, const HandlerTable& handlers,
             std::map<std::string, std::string> controls = {}, SwatchColors swatches = {});

  // Title, size, fonts, and every area of the window, top to bottom. Throws
  // std::logic_error for a control naming a handler that is not in the
  // table, and for a widget name registered or missed
  // against ui::WIDGETS (see check_window_names).
  void setup_ui();

  // ---- widget makers shared by all panels ----
  // A button in the style `kind` ("primary", "ok", "warn", "danger"); the font
  // is `font` when given, else the bold font when `bold`, else the main font.
  // `extra` options (such as inner spacing) pass through. Returns its path.
  std::string _btn(const std::string& parent, const std::string& text, const std::string& kind,
                   const std::string& command, bool bold = true, const std::string& font = "",
                   const std::vector<std::string>& extra = {});
  // A right-justified spin box over `var` from lo to hi by step; its arrows,
  // every key release and every loss of focus run `command` (default: the
  // shape-parameter handler).
  std::string _spin(const std::string& parent, const std::string& var, double lo, double hi, double step,
                    int width = 5, const std::string& command = "");
  // A size × size colour sample (a frame, so the colour shows on every
  // platform) with a 1-pixel grey border; a left click runs `command`.
  std::string _color_swatch(const std::string& parent, raster::Rgb rgb, const std::string& command, int size = 24);

  // The help window of the mode panel's "❓" button.
  void _show_mode_help();

  // Tcl command calling the handler `name` with `args` (words substituted by
  // Tk, such as "%x"). Throws std::logic_error naming a name the table lacks.
  std::string handler(std::string_view name, const std::vector<std::string>& args = {}) const;

 private:
  std::string child(const std::string& parent, const std::string& stem);
  std::string tk(const std::vector<std::string>& words) { return host_.call(words); }
  std::string label(const std::string& parent, const std::string& text, const std::string& font,
                    const std::vector<std::string>& extra = {});
  std::string labelframe(const std::string& parent, const std::string& title, int padx = 8);
  std::string scrolled(const std::string& parent, const std::string& kind, const std::vector<std::string>& options);
  void make_fonts();
  void make_variables();

  void build_head(const std::string& outer);
  void build_log(const std::string& outer);
  void build_body(const std::string& outer);
  void _build_panel_save(const std::string& head);
  void _build_panel_page(const std::string& parent);
  void _build_panel_dialogue(const std::string& parent);
  void _build_panel_mode(const std::string& parent);
  void _build_panel_shape(const std::string& parent);
  void _build_panel_erase(const std::string& parent);
  void _build_panel_text(const std::string& parent);
  void _build_panel_typeset(const std::string& parent);

  TkHost& host_;
  TkView& view_;
  const HandlerTable& handlers_;
  std::map<std::string, std::string> controls_;
  SwatchColors swatches_;
  int serial_ = 0;
};

// Throws std::logic_error naming the first widget of ui::WIDGETS that `view`
// lacks, else the first name it has that is not in ui::WIDGETS; the same for
// the panels against ui::PANELS.
void check_window_names(const TkView& view);

}  // namespace velmora::tk
