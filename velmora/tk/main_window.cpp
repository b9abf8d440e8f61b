/*
 * Builds the editor's window by sending Tk one command after another, each as a list of words.
 * Named fonts and control variables come first, because the widgets refer to them by name; then
 * the header, the log and the body with its page column, canvas and scrolling side column of
 * panels. The small builders return widget paths, which the caller packs and, where a widget must
 * be found again, registers with the view under a name from ui_names.h. Handler commands are taken
 * from the handler table during the build, so the table has to hold them before setup_ui runs.
 * Control values live in Tcl variables, and the build ends by comparing the registered names with
 * the expected ones.
 */
#include "velmora/tk/main_window.h"

#include <algorithm>
#include <set>
#include <stdexcept>

#include "smooth_scroll/smooth_scroll.h"
#include "velmora/model/modes.h"
#include "velmora/model/orinaka.h"
#include "velmora/model/shape_tables.h"
#include "velmora/model/ui_names.h"
#include "velmora/model/window_look.h"

namespace velmora::tk {
namespace {

// The muted text colour of hints, the legend and the zoom and cursor readouts. Swatch outlines and
// separators have greys of their own.
constexpr const char* kGrey = "#64748b";

std::string num(double v) { return number_text(v); }

}  // namespace

// Nothing is created in Tk here; that waits for setup_ui. HandlerTable cannot be copied, so the
// window refers to the caller's table: the table must outlive the window, and handlers may still
// be added to it between construction and setup_ui.
MainWindow::MainWindow(TkHost& host, TkView& view, const HandlerTable& handlers,
                       std::map<std::string, std::string> controls, SwatchColors swatches)
    : host_(host), view_(view), handlers_(handlers), controls_(std::move(controls)), swatches_(swatches) {}

// One serial number runs through all stems, so two generated paths cannot meet even under the same
// parent. With serial_ at 4, parent ".o.head" and stem "b" give ".o.head.b5". The root "." is
// replaced by nothing, since a child of it is ".b5" and not "..b5". Fixed names such as ".cv" stay
// clear of generated ones because those end in a digit.
std::string MainWindow::child(const std::string& parent, const std::string& stem) {
  return (parent == "." ? "" : parent) + "." + stem + std::to_string(++serial_);
}

// Looks the name up while the window is being built, so a missing handler stops the start-up
// instead of showing at the first click. The arguments are joined with plain spaces and no Tcl
// quoting: each must be a single word without spaces, brackets or dollar signs, like the "-1",
// "fit" and "1.5" passed in this file.
std::string MainWindow::handler(std::string_view name, const std::vector<std::string>& args) const {
  if (!handlers_.has(name)) {
    throw std::logic_error("a control of the window names handler " + std::string(name) +
                           ", which is not in the handler table");
  }
  std::string cmd = HandlerTable::command(name);
  for (const auto& a : args) cmd += " " + a;
  return cmd;
}

// Compares in both directions: a name that was never registered fails, and so does a registered
// one that ui_names.h does not list. It stops at the first mismatch. It can only run after the
// last builder, because a half-built window lacks names by nature.
void check_window_names(const TkView& view) {
  for (std::string_view w : ui::WIDGETS)
    if (!view.has(std::string(w))) throw std::logic_error("the window has no widget named " + std::string(w));
  for (const std::string& name : view.names())
    if (!ui::is_widget(name)) throw std::logic_error("the window has a widget named " + name + " that ui_names.h lacks");
  // Panels are held against a list of their own, the one the view keeps for view_.panel calls.
  // Registering a panel with view_.name alone therefore does not satisfy this part.
  const auto& panels = view.panel_names();
  for (std::string_view p : ui::PANELS)
    if (std::find(panels.begin(), panels.end(), p) == panels.end())
      throw std::logic_error("the window has no panel named " + std::string(p));
  for (const std::string& name : panels)
    if (!ui::is_panel(name)) throw std::logic_error("the window has a panel named " + name + " that ui_names.h lacks");
}

// Creates the named fonts that widgets refer to, so it must run before the first widget. A widget
// given a font name that does not exist yet would have it read as the description of a font
// family.
void MainWindow::make_fonts() {
  std::vector<std::string> fam = host_.split_list(tk({"font", "families"}));
  // Lookups in this set need the exact spelling, upper and lower case included.
  std::set<std::string> have(fam.begin(), fam.end());
  // Families the platform table names may be missing (Meiryo off Windows):
  // prefer a Japanese face over Tk's Latin default so the window reads evenly.
  auto pick = [&](const char* wanted, std::initializer_list<const char*> fallbacks) -> std::string {
    // The wanted family wins whenever it is installed. Otherwise the order of the fallbacks
    // decides: with "Noto Sans CJK JP" absent and both IPA faces present, the result is
    // "IPAexGothic".
    if (have.count(wanted)) return wanted;
    for (const char* f : fallbacks)
      if (have.count(f)) return f;
    // With no candidate installed the wanted name goes to Tk all the same, which accepts an
    // unknown family and substitutes a face of its own.
    return wanted;
  };
  const WindowFonts wf = window_fonts();
  auto make = [&](const char* name, const FontSpec& font, bool mono) {
    std::string family = mono ? pick(font.family, {"Noto Sans Mono CJK JP", "DejaVu Sans Mono"})
                              : pick(font.family, {"Noto Sans CJK JP", "IPAexGothic", "IPAGothic"});
    std::vector<std::string> words = {"font", "create", name, "-family", family, "-size", std::to_string(font.size),
                                      "-weight", font.bold ? "bold" : "normal"};
    auto names = host_.split_list(tk({"font", "names"}));
    // Tk refuses to create a font whose name is taken. The options after the name are the same for
    // both subcommands, so changing the second word is enough to update the existing font in
    // place.
    if (std::find(names.begin(), names.end(), name) != names.end()) words[1] = "configure";
    tk(words);
  };
  make(FONT_MAIN, wf.font_main, false);
  make(FONT_BOLD, wf.font_bold, false);
  make(FONT_TITLE, wf.font_title, false);
  make(FONT_CODE, wf.font_code, true);
  // The last argument chooses the list of fallbacks and nothing else; the wanted family comes from
  // window_fonts(). The small font shares the monospaced fallbacks with the code font.
  make(FONT_SMALL, wf.font_small, true);
}

// Must run before the controls are built: a check box, radio button or spin box linked to a
// variable that does not exist creates it with a value of its own. An unknown name throws, and the
// variables before it in the map's order have been set by then.
void MainWindow::make_variables() {
  for (const auto& [var, value] : controls_) {
    if (!ui::is_variable(var)) throw std::logic_error("the window has no control variable named " + var);
    host_.set_var(var, value);
  }
}

// The extra options come last, and Tk lets the last of a repeated option win, so a caller can
// override the text or font. The label is returned unpacked, as are the results of the other small
// builders: where it goes is the caller's decision.
std::string MainWindow::label(const std::string& parent, const std::string& text, const std::string& font,
                              const std::vector<std::string>& extra) {
  std::string w = child(parent, "l");
  std::vector<std::string> words = {"label", w, "-text", text, "-font", font};
  words.insert(words.end(), extra.begin(), extra.end());
  tk(words);
  return w;
}

std::string MainWindow::labelframe(const std::string& parent, const std::string& title, int padx) {
  std::string w = child(parent, "panel");
  tk({"labelframe", w, "-text", title, "-font", FONT_BOLD, "-padx", std::to_string(padx), "-pady", "6"});
  return w;
}

// A list or text box with a vertical scroll bar at its right, in a frame of its own.
std::string MainWindow::scrolled(const std::string& parent, const std::string& kind,
                                 const std::vector<std::string>& options) {
  // The result is the inner widget, since that is what gets named and bound. The caller has to
  // pack the frame around it, which it finds by asking Tk for the widget's parent.
  std::string f = child(parent, "sf");
  tk({"frame", f});
  std::string w = f + ".w";
  std::string sb = f + ".sb";
  // The scroll bar named here is created two steps later. That works because the option holds a
  // script, which Tk runs once the view changes.
  std::vector<std::string> words = {kind, w, "-yscrollcommand", sb + " set"};
  words.insert(words.end(), options.begin(), options.end());
  tk(words);
  tk({"scrollbar", sb, "-orient", "vertical", "-command", w + " yview"});
  // The bar is packed before the expanding box because pack hands out space in order: when room is
  // short, the box shrinks and the bar keeps its width.
  tk({"pack", sb, "-side", "right", "-fill", "y"});
  tk({"pack", w, "-side", "left", "-fill", "both", "-expand", "1"});
  return w;
}

// The kind selects the colours. A font that is not empty wins over the bold flag; with an empty
// one, bold chooses between FONT_BOLD and FONT_MAIN. The text keeps its colour under the pointer
// and only the background changes, and the focus border is given the button's own background so
// that it blends in.
std::string MainWindow::_btn(const std::string& parent, const std::string& text, const std::string& kind,
                             const std::string& command, bool bold, const std::string& font,
                             const std::vector<std::string>& extra) {
  const ButtonStyle& st = btn_style(kind);
  std::string w = child(parent, "b");
  std::vector<std::string> words = {"button", w, "-text", text, "-command", command,
                                    "-font", !font.empty() ? font : (bold ? FONT_BOLD : FONT_MAIN),
                                    "-background", st.bg, "-foreground", st.fg,
                                    "-activebackground", st.hl, "-activeforeground", st.fg,
                                    "-highlightbackground", st.bg, "-disabledforeground", BTN_DISABLED_FG};
  words.insert(words.end(), extra.begin(), extra.end());
  tk(words);
  return w;
}

// An empty command stands for the shape handler, which is how the number fields of the shape panel
// share one. Spin boxes of other panels must pass their own command, or their changes would be
// reported as shape changes.
std::string MainWindow::_spin(const std::string& parent, const std::string& var, double lo, double hi, double step,
                              int width, const std::string& command) {
  std::string cmd = command.empty() ? handler(ui::on_shape_param) : command;
  std::string w = child(parent, "sp");
  // The variable's text stays what the model holds: a spin box would otherwise
  // reformat it to its range on creation.
  std::string value = host_.get_var(var);
  tk({"spinbox", w, "-from", num(lo), "-to", num(hi), "-increment", num(step), "-textvariable", var, "-width",
      std::to_string(width), "-font", FONT_MAIN, "-justify", "right", "-command", cmd});
  // Has to come after the creation, which is what may rewrite the text: with a step of 0.5, a
  // stored 12 could come back as 12.0. Setting the variable also puts the original text back into
  // the linked box.
  host_.set_var(var, value);
  if (!cmd.empty()) {
    // Tk runs -command for the arrows only, so typed text is reported through these bindings. The
    // command therefore also runs after keys that change nothing and when the focus merely leaves,
    // and must cope with an unchanged or half-typed value.
    tk({"bind", w, "<KeyRelease>", cmd});
    tk({"bind", w, "<FocusOut>", cmd});
  }
  return w;
}

// A swatch is a plain frame whose background is the colour, so showing another colour means
// configuring -background. The click is bound to the press of the left button; an empty command
// leaves a swatch that does not react.
std::string MainWindow::_color_swatch(const std::string& parent, raster::Rgb rgb, const std::string& command,
                                      int size) {
  std::string w = child(parent, "sw");
  tk({"frame", w, "-width", std::to_string(size), "-height", std::to_string(size), "-background", Orinaka::_hex(rgb),
      "-highlightthickness", "1", "-highlightbackground", "#9ca3af", "-highlightcolor", "#9ca3af", "-cursor",
      "hand2"});
  // Keeps the square at its given size should anything be packed or gridded inside it later; a
  // container otherwise shrinks to fit its contents.
  tk({"pack", "propagate", w, "0"});
  tk({"grid", "propagate", w, "0"});
  if (!command.empty()) tk({"bind", w, "<Button-1>", command});
  return w;
}

// Meant to run once for an interpreter: the outer frame has the fixed path .o, and Tk refuses a
// second widget of the same path.
void MainWindow::setup_ui() {
  tk({"wm", "title", ".", WINDOW_TITLE});
  tk({"wm", "geometry", ".", "1520x1020"});
  // The fixed columns set what is left for the canvas area. Of 1200 pixels, the outer margins take
  // 20, the page column 116 with its gap, the side column 376 and the gap beside it 10, which
  // leaves 678. At the starting width of 1520 it is 998.
  tk({"wm", "minsize", ".", "1200", "660"});
  make_fonts();
  make_variables();

  const std::string outer = ".o";
  tk({"frame", outer});
  tk({"pack", outer, "-fill", "both", "-expand", "1", "-padx", "10", "-pady", "8"});
  build_head(outer);
  build_log(outer);  // packed at the bottom before the body takes the rest
  build_body(outer);
  check_window_names(view_);
}

// Widgets packed to the left appear in the order of the calls, so moving a block moves its buttons
// on screen. A padding of two numbers means left then right: "14 4" after the title leaves 14
// pixels before the folder button and 4 after it.
void MainWindow::build_head(const std::string& outer) {
  std::string head = outer + ".head";
  tk({"frame", head});
  tk({"pack", head, "-side", "top", "-fill", "x"});
  std::string title = label(head, "🖊 Orinaka", FONT_TITLE, {"-foreground", "#7c3aed"});
  tk({"pack", title, "-side", "left"});
  std::string folder = _btn(head, "📂 フォルダ選択", "primary", handler(ui::on_pick_folder), true, "",
                            {"-padx", "7", "-pady", "1"});
  tk({"pack", folder, "-side", "left", "-padx", "14 4"});
  view_.name(ui::btn_folder, folder);
  std::string clear = _btn(head, "🆕 設定クリア", "warn", handler(ui::on_clear_session), true, "",
                           {"-padx", "7", "-pady", "1"});
  tk({"pack", clear, "-side", "left", "-padx", "0 8"});
  view_.name(ui::btn_clear, clear);
  std::string chk = child(head, "chk");
  // Tk switches the variable before it runs the command, so the filter handler already finds the
  // new state in it.
  tk({"checkbutton", chk, "-text", "🚨 指摘だけ表示", "-font", FONT_MAIN, "-variable", ui::var_only_flagged,
      "-command", handler(ui::apply_page_filter)});
  tk({"pack", chk, "-side", "left"});
  view_.name(ui::chk_only, chk);
  // Called at this point so that the save row follows the check box. The badge is packed after it
  // and so takes what room remains at the right end of the header.
  _build_panel_save(head);
  std::string badge = label(head, "", FONT_BOLD,
                            {"-foreground", "#1d4ed8", "-background", "#dbeafe", "-padx", "8", "-pady", "2"});
  tk({"pack", badge, "-side", "right"});
  view_.name(ui::lbl_mode_badge, badge);
}

void MainWindow::_build_panel_save(const std::string& head) {
  std::string row = child(head, "save");
  tk({"frame", row});
  tk({"pack", row, "-side", "left", "-padx", "14 0"});
  struct B {
    const char* name;
    const char* text;
    const char* kind;
    const char* handler;
  };
  // The order of the rows is the order on screen. Each row ties a button to its registered name,
  // colour kind and handler, so a new button needs one row here and its two names in ui_names.h.
  const B buttons[] = {{ui::btn_apply, "✅ 適用", "ok", ui::on_apply},
                       {ui::btn_undo, "↩️ 戻す", "warn", ui::on_undo},
                       {ui::btn_redo, "↪️ やり直す", "warn", ui::on_redo},
                       {ui::btn_save, "💾 保存", "primary", ui::on_save},
                       {ui::btn_export, "📤 書き出し", "primary", ui::on_export}};
  bool first = true;
  for (const B& b : buttons) {
    std::string w = _btn(row, b.text, b.kind, handler(b.handler), true, "", {"-padx", "7", "-pady", "1"});
    // The row already has a left margin of 14 pixels, so the first button adds none and each later
    // one keeps 4 from its neighbour.
    tk({"pack", w, "-side", "left", "-padx", first ? "0" : "4 0"});
    view_.name(b.name, w);
    first = false;
  }
}

void MainWindow::build_log(const std::string& outer) {
  std::string box = outer + ".log";
  tk({"frame", box});
  tk({"pack", box, "-side", "bottom", "-fill", "x", "-pady", "8 0"});
  std::string title = label(box, "操作ログ:", FONT_BOLD, {"-anchor", "w"});
  tk({"pack", title, "-side", "top", "-fill", "x"});
  // The width of 20 characters is just a small request; the fill option stretches the box to the
  // window. The height of 4 lines is what the log really gets.
  std::string text = scrolled(box, "text", {"-height", "4", "-width", "20", "-font", FONT_CODE, "-background",
                                            "#0b1120", "-foreground", "#c4b5fd", "-insertbackground", "white"});
  tk({"pack", host_.call({"winfo", "parent", text}), "-side", "top", "-fill", "x"});
  view_.name(ui::log_area, text);
}

// The columns are packed as side, pages, centre. The two outer ones have fixed widths and the
// centre, coming last, expands into the rest, so resizing the window changes the canvas area and
// leaves the columns alone.
void MainWindow::build_body(const std::string& outer) {
  std::string body = outer + ".body";
  tk({"frame", body});
  tk({"pack", body, "-side", "top", "-fill", "both", "-expand", "1", "-pady", "8 0"});

  // Side column: a fixed 376-pixel column whose canvas scrolls the panels.
  std::string side = body + ".side";
  tk({"frame", side, "-width", "376"});
  // Without this the frame would take the width its contents ask for, and the 376 pixels above
  // would have no effect.
  tk({"pack", "propagate", side, "0"});
  tk({"pack", side, "-side", "right", "-fill", "y"});
  std::string cv = side + ".cv";
  std::string sb = side + ".sb";
  tk({"canvas", cv, "-highlightthickness", "0", "-width", "376", "-yscrollcommand", sb + " set"});
  tk({"scrollbar", sb, "-orient", "vertical", "-command", cv + " yview"});
  tk({"pack", sb, "-side", "right", "-fill", "y"});
  tk({"pack", cv, "-side", "left", "-fill", "both", "-expand", "1"});
  // The panels' frame is made a child of the canvas because a canvas can embed only its own
  // descendants or those of its parent, and it is clipped to the canvas while scrolling.
  std::string inner = cv + ".panels";
  tk({"frame", inner});
  // A width of 358 leaves 18 of the column's 376 pixels for the scroll bar. The width is fixed
  // while the height follows the panels.
  tk({cv, "create", "window", "0", "0", "-anchor", "nw", "-window", inner, "-width", "358"});
  // The bracketed part is evaluated by Tcl at each event, not now. Whenever panels appear, vanish
  // or grow, the frame changes size and the scroll region is measured again; without it the lower
  // panels could not be reached.
  tk({"bind", inner, "<Configure>", cv + " configure -scrollregion [" + cv + " bbox all]"});
  view_.name(ui::side_canvas, cv);
  view_.name(ui::side_panels, inner);
  // The panels stack from the top in the order of these calls.
  _build_panel_page(inner);
  _build_panel_dialogue(inner);
  _build_panel_mode(inner);
  _build_panel_shape(inner);
  _build_panel_erase(inner);
  _build_panel_text(inner);
  _build_panel_typeset(inner);
  smooth_scroll::attach_canvas_scroll(host_.interp(), cv, inner, side);

  // Page column: 108 pixels, 8 from the middle.
  std::string pages = body + ".pages";
  tk({"frame", pages, "-width", "108"});
  tk({"pack", "propagate", pages, "0"});
  tk({"pack", pages, "-side", "left", "-fill", "y", "-padx", "0 8"});
  std::string ptitle = label(pages, "📄 ページ", FONT_BOLD, {"-anchor", "w"});
  tk({"pack", ptitle, "-side", "top", "-fill", "x"});
  std::string legend = label(pages, LEGEND_ALL, FONT_SMALL, {"-foreground", kGrey, "-justify", "left", "-anchor", "w"});
  // The legend goes to the bottom before the list is packed, so the expanding list cannot take its
  // space.
  tk({"pack", legend, "-side", "bottom", "-fill", "x", "-pady", "3 0"});
  view_.name(ui::lbl_legend, legend);
  // With -exportselection on, selecting text in another widget would clear the highlighted page.
  // The width of one character is a minimal request; the column's fixed width decides.
  std::string list = scrolled(pages, "listbox", {"-font", FONT_CODE, "-exportselection", "0", "-activestyle", "none",
                                                 "-width", "1"});
  tk({"pack", host_.call({"winfo", "parent", list}), "-side", "top", "-fill", "both", "-expand", "1"});
  view_.name(ui::lst_pages, list);
  // Tk sends this event when the user changes the selection, not when a script does. Code that
  // selects a row itself has to do any follow-up work itself.
  if (auto h = handler(ui::on_pick_page); !h.empty()) tk({"bind", list, "<<ListboxSelect>>", h});

  // Canvas area: the rest, 10 pixels from the side column.
  std::string center = body + ".center";
  tk({"frame", center});
  tk({"pack", center, "-side", "left", "-fill", "both", "-expand", "1", "-padx", "0 10"});
  std::string zoom = center + ".zoom";
  tk({"frame", zoom});
  tk({"pack", zoom, "-side", "top", "-fill", "x"});
  tk({"pack", label(zoom, "🔍 表示:", FONT_MAIN), "-side", "left"});
  const std::pair<const char*, const char*> zooms[] = {{"ぴったり", "fit"}, {"100%", "1.0"}, {"150%", "1.5"}};
  // Runs parallel to the list of zooms above: the counter pairs the first text with the first name
  // and so on, so both must keep the same order and length.
  const char* zoom_names[] = {ui::btn_zoom_fit, ui::btn_zoom_100, ui::btn_zoom_150};
  int zi = 0;
  for (const auto& [text, arg] : zooms) {
    std::string b = child(zoom, "zb");
    // The argument is passed on as a Tcl word, either "fit" or a factor: 150% sends "1.5".
    tk({"button", b, "-text", text, "-font", FONT_MAIN, "-command", handler(ui::set_zoom, {arg})});
    tk({"pack", b, "-side", "left", "-padx", zi == 0 ? "4 0" : "2 0"});
    view_.name(zoom_names[zi++], b);
  }
  std::string lzoom = label(zoom, "", FONT_MAIN, {"-foreground", kGrey});
  tk({"pack", lzoom, "-side", "left", "-padx", "8 0"});
  view_.name(ui::lbl_zoom, lzoom);
  std::string hint = label(zoom, "", FONT_MAIN, {"-foreground", "#7c3aed"});
  tk({"pack", hint, "-side", "left", "-padx", "8 0"});
  view_.name(ui::lbl_hint, hint);
  std::string cursor = label(zoom, "", FONT_CODE, {"-foreground", kGrey});
  tk({"pack", cursor, "-side", "right"});
  view_.name(ui::lbl_cursor, cursor);

  std::string area = center + ".area";
  tk({"frame", area});
  tk({"pack", area, "-side", "top", "-fill", "both", "-expand", "1"});
  std::string canvas = area + ".canvas";
  // The size is only a request that keeps the canvas from asking for more than the layout has; the
  // grid stretches it to the area.
  tk({"canvas", canvas, "-background", "#1e293b", "-highlightthickness", "0", "-width", "400", "-height", "300",
      "-xscrollcommand", area + ".hsb set", "-yscrollcommand", area + ".vsb set"});
  tk({"scrollbar", area + ".vsb", "-orient", "vertical", "-command", canvas + " yview"});
  tk({"scrollbar", area + ".hsb", "-orient", "horizontal", "-command", canvas + " xview"});
  tk({"grid", canvas, "-row", "0", "-column", "0", "-sticky", "nsew"});
  tk({"grid", area + ".vsb", "-row", "0", "-column", "1", "-sticky", "ns"});
  tk({"grid", area + ".hsb", "-row", "1", "-column", "0", "-sticky", "ew"});
  // Weight goes to the canvas's row and column alone, so it receives all the extra space and the
  // scroll bars keep their thickness.
  tk({"grid", "rowconfigure", area, "0", "-weight", "1"});
  tk({"grid", "columnconfigure", area, "0", "-weight", "1"});
  view_.name(ui::canvas, canvas);
}

void MainWindow::_build_panel_page(const std::string& parent) {
  std::string f = labelframe(parent, "1. ページ");
  tk({"pack", f, "-side", "top", "-fill", "x"});
  view_.name(ui::f_page, f);
  std::string page = label(f, NO_FOLDER_LABEL, FONT_BOLD, {"-anchor", "w", "-justify", "left"});
  tk({"pack", page, "-side", "top", "-fill", "x"});
  view_.name(ui::lbl_page, page);
  tk({"pack", label(f, "🚨 検品の指摘:", FONT_MAIN, {"-anchor", "w"}), "-side", "top", "-fill", "x", "-pady", "4 0"});
  // A disabled text box ignores inserts and deletes made by scripts too. Code that fills it must
  // set the state to normal first and back afterwards.
  std::string issues = scrolled(f, "text", {"-height", "3", "-width", "20", "-font", FONT_MAIN, "-wrap", "word",
                                            "-state", "disabled"});
  tk({"pack", host_.call({"winfo", "parent", issues}), "-side", "top", "-fill", "x"});
  view_.name(ui::txt_issues, issues);
  std::string row = child(f, "nav");
  tk({"frame", row});
  tk({"pack", row, "-side", "top", "-fill", "x", "-pady", "6 0"});
  // Both buttons use one handler and differ in its argument, -1 for the previous page and 1 for
  // the next.
  std::string prev = _btn(row, "◀ 前へ", "primary", handler(ui::go, {"-1"}));
  std::string next = _btn(row, "次へ ▶", "primary", handler(ui::go, {"1"}));
  // Two columns of one uniform group: the buttons share the width exactly.
  tk({"grid", prev, "-row", "0", "-column", "0", "-sticky", "ew", "-padx", "0 3"});
  tk({"grid", next, "-row", "0", "-column", "1", "-sticky", "ew", "-padx", "3 0"});
  tk({"grid", "columnconfigure", row, "0 1", "-weight", "1", "-uniform", "nav"});
  view_.name(ui::btn_prev, prev);
  view_.name(ui::btn_next, next);
}

void MainWindow::_build_panel_dialogue(const std::string& parent) {
  std::string f = labelframe(parent, "2. このページのセリフ");
  tk({"pack", f, "-side", "top", "-fill", "x", "-pady", "8 0"});
  view_.name(ui::f_dialogue, f);
  std::string list = scrolled(f, "listbox", {"-height", "6", "-width", "1", "-font", FONT_MAIN, "-exportselection", "0"});
  tk({"pack", host_.call({"winfo", "parent", list}), "-side", "top", "-fill", "x"});
  view_.name(ui::lst_texts, list);
  if (auto h = handler(ui::on_pick_text); !h.empty()) tk({"bind", list, "<<ListboxSelect>>", h});

  std::string head = child(f, "row");
  tk({"frame", head});
  tk({"pack", head, "-side", "top", "-fill", "x", "-pady", "8 0"});
  tk({"pack", label(head, "✏️ 文字編集", FONT_BOLD, {"-foreground", "#7c3aed"}), "-side", "left"});
  tk({"pack", label(head, "Enterで改行、*語*で強調色", FONT_SMALL, {"-foreground", kGrey}), "-side", "left",
      "-padx", "8 0"});

  // The coloured frame shows as a 2-pixel border that marks the keyboard focus.
  std::string border = child(f, "tbox");
  tk({"frame", border, "-background", "#94a3b8", "-padx", "2", "-pady", "2"});
  tk({"pack", border, "-side", "top", "-fill", "x", "-pady", "2 0"});
  view_.name(ui::_tbox_frame, border);
  std::string text = border + ".text";
  tk({"text", text, "-height", "4", "-width", "20", "-font", FONT_MAIN, "-wrap", "word", "-background", "white",
      "-foreground", "#111827", "-insertbackground", "#7c3aed", "-insertwidth", "2", "-relief", "flat",
      "-highlightthickness", "0", "-padx", "6", "-pady", "4"});
  tk({"pack", text, "-fill", "both", "-expand", "1"});
  view_.name(ui::txt_dialogue, text);
  // The plus sign adds to a binding instead of replacing it, so the border colour and any later
  // focus binding can share the event.
  tk({"bind", text, "<FocusIn>", "+" + border + " configure -background #7c3aed"});
  tk({"bind", text, "<FocusOut>", "+" + border + " configure -background #94a3b8"});
  // Bindings of the widget itself run before those of Tk's text class. This handler therefore sees
  // the text before the key has changed it, and may answer Flow::stop to keep the key out of the
  // box.
  if (auto h = handler(ui::on_dialogue_key); !h.empty()) tk({"bind", text, "<KeyPress>", "+" + h});
  // By the time of the release the text class has applied the key, so this handler finds the new
  // text.
  if (auto h = handler(ui::on_dialogue_key_release); !h.empty()) tk({"bind", text, "<KeyRelease>", "+" + h});
}

void MainWindow::_build_panel_mode(const std::string& parent) {
  std::string f = labelframe(parent, "3. やること");
  tk({"pack", f, "-side", "top", "-fill", "x", "-pady", "8 0"});
  view_.name(ui::f_mode, f);
  std::string help = _btn(f, "❓", "primary", handler(ui::_show_mode_help));
  tk({"pack", help, "-side", "right", "-anchor", "n"});
  std::string left = child(f, "modes");
  tk({"frame", left});
  tk({"pack", left, "-side", "left", "-fill", "x", "-expand", "1"});
  // The buttons share one variable, and the lit one is the one whose value equals it. Setting the
  // variable to a mode's name is thus enough to move the mark, which is why the buttons need no
  // registered names.
  for (const ModeLook& m : MODES) {
    std::string rb = child(left, "rb");
    tk({"radiobutton", rb, "-text", m.label, "-font", FONT_BOLD, "-foreground", m.color, "-activeforeground", m.color,
        "-variable", ui::var_mode, "-value", m.name, "-anchor", "w", "-command", handler(ui::on_mode_change)});
    tk({"pack", rb, "-side", "top", "-fill", "x"});
  }
}

void MainWindow::_build_panel_shape(const std::string& parent) {
  std::string f = labelframe(parent, "4. フキダシの形", 4);  // narrower margins: five shapes in one row
  // The view receives the same options that the pack call below uses; keep the two alike, so that
  // a panel packed again from them looks as it did. They carry no position, so by themselves they
  // place a panel below those still packed.
  view_.panel(ui::f_shape, f, {"-side", "top", "-fill", "x", "-pady", "8 0"});
  tk({"pack", f, "-side", "top", "-fill", "x", "-pady", "8 0"});

  std::string shapes = child(f, "row");
  tk({"frame", shapes});
  tk({"pack", shapes, "-side", "top", "-fill", "x"});
  for (const auto& [shape, text] : SHAPE_LABELS_SHORT) {
    std::string rb = child(shapes, "rb");
    // Five labels share 340 pixels: no padding around each.
    tk({"radiobutton", rb, "-text", std::string(text), "-font", FONT_MAIN, "-variable", ui::var_shape, "-value",
        std::string(shape), "-command", handler(ui::on_shape_change), "-padx", "0", "-borderwidth", "0",
        "-highlightthickness", "0"});
    tk({"pack", rb, "-side", "left"});
  }

  std::string tail = child(f, "row");
  tk({"frame", tail});
  tk({"pack", tail, "-side", "top", "-fill", "x", "-pady", "4 0"});
  std::string chk = child(tail, "chk");
  tk({"checkbutton", chk, "-text", "尻尾", "-font", FONT_BOLD, "-variable", ui::var_tail, "-command",
      handler(ui::on_tail_toggle)});
  tk({"pack", chk, "-side", "left"});
  view_.name(ui::chk_tail, chk);
  for (const auto& [style, text] : TAIL_LABELS_SHORT) {
    std::string rb = child(tail, "rb");
    tk({"radiobutton", rb, "-text", std::string(text), "-font", FONT_MAIN, "-variable", ui::var_tailstyle, "-value",
        std::string(style), "-command", handler(ui::on_tail_style_change)});
    tk({"pack", rb, "-side", "left"});
  }
  tk({"pack", label(tail, "△をドラッグで移動", FONT_SMALL, {"-foreground", kGrey}), "-side", "left", "-padx", "4 0"});

  std::string nums = child(f, "row");
  tk({"frame", nums});
  tk({"pack", nums, "-side", "top", "-fill", "x", "-pady", "4 0"});
  struct Field {
    const char* label;
    const char* label_name;
    const char* var;
    const char* name;
    FieldRange range;
    int width;
  };
  // The adjustment field starts with the range of the shape the window starts
  // on; the shape handler sets it for every later shape.
  const auto shape_it = controls_.find(ui::var_shape);
  // A missing shape variable is looked up as an empty name. When the lookup finds no entry, the
  // range of the first row of SHAPE_TABLE is used below, so the field has valid limits in either
  // case.
  const AdjSpec* adj = shape_spec(shape_it == controls_.end() ? "" : shape_it->second);
  const Field fields[] = {{"角", ui::lbl_adj, ui::var_adj, ui::sp_adj, (adj ? *adj : SHAPE_TABLE[0]).range, 4},
                          {"線", ui::lbl_lw, ui::var_lw, ui::sp_lw, LINE_WIDTH_RANGE, 2},
                          {"尻尾", ui::lbl_tailw, ui::var_tailw, ui::sp_tailw, TAIL_WIDTH_RANGE, 2},
                          {"数", ui::lbl_count, ui::var_count, ui::sp_count, COUNT_RANGE, 2}};
  // The label and the box are both registered, so either can be reached after the build. No
  // command is passed to _spin, so the four fields report to the shape handler. Their widths are
  // in characters, 4 for the adjustment and 2 for the others.
  for (const Field& fd : fields) {
    std::string l = label(nums, fd.label, FONT_MAIN, {"-foreground", "#1f2937"});
    tk({"pack", l, "-side", "left", "-padx", "4 2"});
    view_.name(fd.label_name, l);
    std::string sp = _spin(nums, fd.var, fd.range.lo, fd.range.hi, fd.range.step, fd.width);
    tk({"pack", sp, "-side", "left"});
    view_.name(fd.name, sp);
  }

  std::string colors = child(f, "row");
  tk({"frame", colors});
  tk({"pack", colors, "-side", "top", "-fill", "x", "-pady", "4 0"});
  tk({"pack", label(colors, "🎨 中の色", FONT_MAIN), "-side", "left"});
  std::string fill = _color_swatch(colors, swatches_.fill, handler(ui::on_pick_fill));
  tk({"pack", fill, "-side", "left", "-padx", "4 12"});
  view_.name(ui::btn_fill, fill);
  tk({"pack", label(colors, "線の色", FONT_MAIN), "-side", "left"});
  std::string line = _color_swatch(colors, swatches_.line, handler(ui::on_pick_line));
  tk({"pack", line, "-side", "left", "-padx", "4 0"});
  view_.name(ui::btn_line, line);
}

// Carries the number 4 like the shape panel. Both are packed when the build ends, so showing just
// one of them takes a later step through the view.
void MainWindow::_build_panel_erase(const std::string& parent) {
  std::string f = labelframe(parent, "4. 塗る色（消すときの色）");
  view_.panel(ui::f_erase, f, {"-side", "top", "-fill", "x", "-pady", "8 0"});
  tk({"pack", f, "-side", "top", "-fill", "x", "-pady", "8 0"});
  std::string chk = child(f, "chk");
  tk({"checkbutton", chk, "-text", "自動（地の色を拾う）", "-font", FONT_BOLD, "-variable", ui::var_autofill,
      "-command", handler(ui::on_autofill_toggle)});
  tk({"pack", chk, "-side", "left"});
  view_.name(ui::chk_autofill, chk);
  std::string sw = _color_swatch(f, swatches_.erase, handler(ui::on_pick_erase));
  tk({"pack", sw, "-side", "left", "-padx", "4 0"});
  view_.name(ui::btn_erase, sw);
  std::string lbl = label(f, "", FONT_CODE, {"-foreground", kGrey});
  tk({"pack", lbl, "-side", "left", "-padx", "6 0"});
  view_.name(ui::lbl_erase, lbl);
}

void MainWindow::_build_panel_text(const std::string& parent) {
  std::string f = labelframe(parent, "5. 文字");
  view_.panel(ui::f_text, f, {"-side", "top", "-fill", "x", "-pady", "8 0"});
  tk({"pack", f, "-side", "top", "-fill", "x", "-pady", "8 0"});

  std::string r1 = child(f, "row");
  tk({"frame", r1});
  tk({"pack", r1, "-side", "top", "-fill", "x"});
  tk({"pack", label(r1, "🅰 書体", FONT_MAIN), "-side", "left"});
  std::string cmb = child(r1, "cmb");
  // Read-only means that the user can pick from the list but not type. No values are given here,
  // so the list stays empty until it is filled.
  tk({"ttk::combobox", cmb, "-textvariable", ui::var_font, "-state", "readonly", "-width", "22", "-font", FONT_MAIN});
  tk({"pack", cmb, "-side", "left", "-fill", "x", "-expand", "1", "-padx", "4 0"});
  view_.name(ui::cmb_font, cmb);
  // The square brackets are evaluated when the event arrives, so the handler gets the position of
  // the chosen entry, counted from 0, and not its text.
  if (auto h = handler(ui::on_pick_font); !h.empty()) tk({"bind", cmb, "<<ComboboxSelected>>", h + " [" + cmb + " current]"});

  std::string r2 = child(f, "row");
  tk({"frame", r2});
  tk({"pack", r2, "-side", "top", "-fill", "x", "-pady", "4 0"});
  tk({"pack", label(r2, "🎨 文字色", FONT_MAIN), "-side", "left"});
  std::string color = _color_swatch(r2, swatches_.text, handler(ui::on_pick_color));
  tk({"pack", color, "-side", "left", "-padx", "4 12"});
  view_.name(ui::btn_color, color);
  tk({"pack", label(r2, "✨ 強調色", FONT_MAIN), "-side", "left"});
  std::string emph = _color_swatch(r2, swatches_.emph, handler(ui::on_pick_emph_color));
  tk({"pack", emph, "-side", "left", "-padx", "4 0"});
  view_.name(ui::btn_emph, emph);

  std::string r3 = child(f, "row");
  tk({"frame", r3});
  tk({"pack", r3, "-side", "top", "-fill", "x", "-pady", "4 0"});
  tk({"pack", label(r3, "🔤 サイズ", FONT_MAIN), "-side", "left"});
  // Passes its own handler, which replaces the shape handler for the arrows, typing and loss of
  // focus alike.
  std::string size = _spin(r3, ui::var_size, TEXT_SIZE_RANGE.lo, TEXT_SIZE_RANGE.hi, TEXT_SIZE_RANGE.step, 3,
                           handler(ui::on_size_change));
  tk({"pack", size, "-side", "left", "-padx", "4 0"});
  view_.name(ui::sp_size, size);
  std::string autochk = child(r3, "chk");
  tk({"checkbutton", autochk, "-text", "自動", "-font", FONT_MAIN, "-variable", ui::var_auto, "-command",
      handler(ui::on_auto_size_toggle)});
  tk({"pack", autochk, "-side", "right"});
  view_.name(ui::chk_auto, autochk);

  std::string area = child(f, "textarea");
  tk({"frame", area});
  // A panel inside a panel, registered separately so that it can be hidden while the rest of the
  // text controls stay. It is the last child of its parent, so packing it again with these options
  // returns it to its old place.
  view_.panel(ui::f_textarea, area, {"-side", "top", "-fill", "x", "-pady", "4 0"});
  tk({"pack", area, "-side", "top", "-fill", "x", "-pady", "4 0"});
  std::string sep = child(area, "sep");
  tk({"frame", sep, "-height", "1", "-background", "#e5e7eb"});
  tk({"pack", sep, "-side", "top", "-fill", "x", "-pady", "0 4"});
  std::string head = child(area, "row");
  tk({"frame", head});
  tk({"pack", head, "-side", "top", "-fill", "x"});
  tk({"pack", label(head, "📐 文字エリア", FONT_BOLD), "-side", "left"});
  tk({"pack", label(head, std::string(OPT_KEY) + "＋ドラッグで移動・大きさ変更", FONT_SMALL, {"-foreground", "#047857"}),
      "-side", "left", "-padx", "6 0"});
  std::string info = label(area, "", FONT_MAIN, {"-anchor", "w", "-justify", "left"});
  tk({"pack", info, "-side", "top", "-fill", "x"});
  view_.name(ui::lbl_tinfo, info);
}

// The controls of the typesetting options, from the lettering table in its order:
// a check box for a flag or a choice of two, a spin box with its label, a colour
// swatch beside the control before it, and the fallback faces' combo box on a row
// of its own. Two controls to a row.
void MainWindow::_build_panel_typeset(const std::string& parent) {
  std::string f = labelframe(parent, "6. 組版");
  view_.panel(ui::f_typeset, f, {"-side", "top", "-fill", "x", "-pady", "8 0"});
  tk({"pack", f, "-side", "top", "-fill", "x", "-pady", "8 0"});
  const std::string cmd = handler(ui::on_typeset_change);
  std::string row;
  int in_row = 0, rows = 0;
  // Starts a row and resets the count of controls in it. The first row has no space above, each
  // later one has 4 pixels. An empty row path means that no row has been started yet.
  auto new_row = [&] {
    row = child(f, "row");
    tk({"frame", row});
    tk({"pack", row, "-side", "top", "-fill", "x", "-pady", rows == 0 ? "0" : "4 0"});
    ++rows;
    in_row = 0;
  };
  for (const LetteringField& opt : lettering_options()) {
    const FieldControl& c = opt.control;
    if (c.kind == ControlKind::None) continue;
    // A swatch without a label starts no row, so in the lettering table it must come after another
    // control.
    const bool beside = c.kind == ControlKind::Swatch && !c.label;  // belongs to the control before it
    // For a flag, a spin box, an unlabelled swatch and another flag, the first opens a row and
    // leaves the count at 1, the spin box makes it 2, the swatch joins the same row, and the last
    // flag finds 2 and opens the next row.
    if (!beside && (row.empty() || in_row == 2 || c.kind == ControlKind::FontChoice)) new_row();
    // Separates the second control of a row from the first by 12 pixels.
    const std::string gap = in_row > 0 && !beside ? "12 0" : "0";
    std::string w;
    switch (c.kind) {
      case ControlKind::Spin: {
        tk({"pack", label(row, c.label, FONT_MAIN), "-side", "left", "-padx", gap});
        // Read before the box is created, because the creation and the format set below may both
        // rewrite the text.
        const std::string value = host_.get_var(c.var);
        w = _spin(row, c.var, c.lo, c.hi, c.step, c.step < 1 ? 4 : 2, cmd);
        // A fractional step such as 0.05 gets a wider box and two decimals. Setting the format can
        // turn a stored 0.5 into 0.50, so the original text is put back; the arrows use the two
        // decimals from then on.
        if (c.step < 1) {
          tk({w, "configure", "-format", "%.2f"});
          host_.set_var(c.var, value);
        }
        tk({"pack", w, "-side", "left", "-padx", "4 0"});
        break;
      }
      case ControlKind::Swatch:
        // Starts out white and takes no colour from swatches_, unlike the swatches of the other
        // panels.
        w = _color_swatch(row, {255, 255, 255}, handler(ui::on_pick_outline_color));
        tk({"pack", w, "-side", "left", "-padx", "6 0"});
        in_row = 2;  // the colour ends the row of its width
        break;
      case ControlKind::FontChoice: {
        tk({"pack", label(row, c.label, FONT_MAIN), "-side", "left"});
        w = child(row, "cmb");
        tk({"ttk::combobox", w, "-textvariable", c.var, "-state", "readonly", "-width", "22", "-font", FONT_MAIN});
        tk({"pack", w, "-side", "left", "-fill", "x", "-expand", "1", "-padx", "4 0"});
        if (auto h = handler(ui::on_pick_fallback_font); !h.empty())
          tk({"bind", w, "<<ComboboxSelected>>", h + " [" + w + " current]"});
        in_row = 2;  // the combo box takes the whole row
        break;
      }
      // Needs both a label and a variable in the table. No on and off values are given, so the
      // variable holds Tk's own 1 or 0, for a choice of two as well as for a flag.
      default:
        w = child(row, "chk");
        tk({"checkbutton", w, "-text", c.label, "-font", FONT_MAIN, "-variable", c.var, "-command", cmd});
        tk({"pack", w, "-side", "left", "-padx", gap});
        break;
    }
    view_.name(c.widget, w);
    // An unlabelled swatch and the font choice have already set the count to 2; counting them
    // again would make it 3, and the test for a full row would miss it.
    if (!beside && c.kind != ControlKind::FontChoice) ++in_row;
  }
  // Says when the chosen face has no vertical forms of its own.
  std::string hint = label(f, "", FONT_SMALL, {"-foreground", "#6b7280", "-anchor", "w", "-justify", "left"});
  tk({"pack", hint, "-side", "top", "-fill", "x"});
  view_.name(ui::lbl_forms_hint, hint);
}

// Builds the help anew each time under one fixed path. An open copy is destroyed first, since Tk
// would refuse the path otherwise, so at most one is on screen. Its widgets are not registered
// with the view, whose names were checked at the end of setup_ui.
void MainWindow::_show_mode_help() {
  const std::string w = ".mode_help";
  if (host_.call({"winfo", "exists", w}) == "1") host_.call({"destroy", w});
  tk({"toplevel", w, "-padx", "18", "-pady", "16"});
  tk({"wm", "title", w, "使い方"});
  // Ties the help to the main window, so the window manager keeps it in front and hides both
  // together. There is no grab, so the editor stays usable while the help is open.
  tk({"wm", "transient", w, "."});
  tk({"wm", "resizable", w, "0", "0"});
  bool first = true;
  // The texts and colours come from the same table as the radio buttons of the mode panel, so a
  // new mode shows up in both places.
  for (const ModeLook& m : MODES) {
    std::string t = label(w, m.label, FONT_BOLD, {"-foreground", m.color, "-anchor", "w"});
    tk({"pack", t, "-side", "top", "-fill", "x", "-pady", first ? "0" : "14 0"});
    tk({"pack", label(w, m.hint, FONT_MAIN, {"-justify", "left", "-wraplength", "440", "-anchor", "w"}), "-side",
        "top", "-fill", "x"});
    first = false;
  }
  std::string rule = child(w, "rule");
  tk({"frame", rule, "-height", "1", "-background", "#e5e7eb"});
  tk({"pack", rule, "-side", "top", "-fill", "x", "-pady", "14"});
  tk({"pack", label(w, "🧭 キー操作", FONT_BOLD, {"-anchor", "w"}), "-side", "top", "-fill", "x"});
  const std::string opt = OPT_KEY;
  const std::string keys[] = {"矢印キー＝枠を移動／Shift＋矢印＝枠の大きさを変える",
                              opt + "＋矢印＝中の文字だけ動かす／" + opt + "＋Shift＋矢印＝文字だけ大きさを変える",
                              "枠の中をダブルクリックでも「✅ 適用」と同じことができます"};
  for (const auto& k : keys)
    tk({"pack", label(w, k, FONT_MAIN, {"-justify", "left", "-wraplength", "440", "-anchor", "w"}), "-side", "top",
        "-fill", "x"});
  // A plain Tcl command instead of a handler: destroying the window removes everything in it, and
  // no C++ code has to run.
  std::string close = _btn(w, "閉じる", "primary", "destroy " + w);
  tk({"pack", close, "-side", "top", "-pady", "12 0"});
  // Moves the keyboard to the help window, so keys typed next do not go to the editor's controls.
  tk({"focus", w});
}

}  // namespace velmora::tk
