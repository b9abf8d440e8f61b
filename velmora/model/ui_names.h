// Names of the window's widgets, control variables and handlers: the one list
// shared by the model, the Tk side and the test fakes. The Tk side registers
// every widget under its name here; the fakes refuse any other name, so a
// misspelt name fails in a model test just as it would fail in the window.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace velmora::ui {

// ---- widgets -------------------------------------------------------------------
// Head bar.
inline constexpr const char* btn_folder = "btn_folder";
// Each constant has its own name as its value, so a misspelt constant fails to compile, while a
// name that arrives as text has to be checked at run time through is_widget. Being inline, the
// constants have one definition however many source files include them.
inline constexpr const char* btn_clear = "btn_clear";
inline constexpr const char* chk_only = "chk_only";
inline constexpr const char* btn_apply = "btn_apply";
inline constexpr const char* btn_undo = "btn_undo";
inline constexpr const char* btn_redo = "btn_redo";
inline constexpr const char* btn_save = "btn_save";
inline constexpr const char* btn_export = "btn_export";
inline constexpr const char* lbl_mode_badge = "lbl_mode_badge";
// Operation log.
inline constexpr const char* log_area = "log_area";
// Page column.
inline constexpr const char* lst_pages = "lst_pages";
inline constexpr const char* lbl_legend = "lbl_legend";
// Canvas area.
inline constexpr const char* canvas = "canvas";
inline constexpr const char* btn_zoom_fit = "btn_zoom_fit";
inline constexpr const char* btn_zoom_100 = "btn_zoom_100";
inline constexpr const char* btn_zoom_150 = "btn_zoom_150";
inline constexpr const char* lbl_zoom = "lbl_zoom";
inline constexpr const char* lbl_hint = "lbl_hint";
inline constexpr const char* lbl_cursor = "lbl_cursor";
// Side column and its panels.
inline constexpr const char* side_canvas = "side_canvas";
inline constexpr const char* side_panels = "side_panels";
// A widget but not a panel: f_page, like f_dialogue and f_mode, is absent from PANELS, so is_panel
// refuses it although is_widget accepts it.
inline constexpr const char* f_page = "f_page";
inline constexpr const char* lbl_page = "lbl_page";
inline constexpr const char* txt_issues = "txt_issues";
inline constexpr const char* btn_prev = "btn_prev";
inline constexpr const char* btn_next = "btn_next";
inline constexpr const char* f_dialogue = "f_dialogue";
inline constexpr const char* lst_texts = "lst_texts";
// The underscore is part of the string too, so "tbox_frame" is not a listed name. Such an
// identifier is allowed here because it stands inside a namespace and a lower-case letter follows;
// at global scope it would be reserved for the implementation.
inline constexpr const char* _tbox_frame = "_tbox_frame";
inline constexpr const char* txt_dialogue = "txt_dialogue";
inline constexpr const char* f_mode = "f_mode";
// One of the five names that stand in PANELS as well. Taking such a name out of WIDGETS means
// taking it out of PANELS too, or the assertion further down stops the build.
inline constexpr const char* f_shape = "f_shape";
inline constexpr const char* chk_tail = "chk_tail";
inline constexpr const char* lbl_adj = "lbl_adj";
inline constexpr const char* sp_adj = "sp_adj";
inline constexpr const char* lbl_lw = "lbl_lw";
inline constexpr const char* sp_lw = "sp_lw";
inline constexpr const char* lbl_tailw = "lbl_tailw";
inline constexpr const char* sp_tailw = "sp_tailw";
inline constexpr const char* lbl_count = "lbl_count";
inline constexpr const char* sp_count = "sp_count";
inline constexpr const char* btn_fill = "btn_fill";
inline constexpr const char* btn_line = "btn_line";
inline constexpr const char* f_erase = "f_erase";
inline constexpr const char* chk_autofill = "chk_autofill";
inline constexpr const char* btn_erase = "btn_erase";
inline constexpr const char* lbl_erase = "lbl_erase";
inline constexpr const char* f_text = "f_text";
inline constexpr const char* cmb_font = "cmb_font";
inline constexpr const char* btn_color = "btn_color";
inline constexpr const char* btn_emph = "btn_emph";
inline constexpr const char* sp_size = "sp_size";
inline constexpr const char* chk_auto = "chk_auto";
inline constexpr const char* f_textarea = "f_textarea";
inline constexpr const char* lbl_tinfo = "lbl_tinfo";
inline constexpr const char* f_typeset = "f_typeset";
inline constexpr const char* chk_breaking = "chk_breaking";
inline constexpr const char* chk_kinsoku = "chk_kinsoku";
inline constexpr const char* sp_tcy_digits = "sp_tcy_digits";
inline constexpr const char* chk_tcy_marks = "chk_tcy_marks";
inline constexpr const char* sp_outline_width = "sp_outline_width";
inline constexpr const char* btn_outline_color = "btn_outline_color";
inline constexpr const char* sp_row_pitch = "sp_row_pitch";
inline constexpr const char* sp_col_pitch = "sp_col_pitch";
inline constexpr const char* cmb_fallback_font = "cmb_fallback_font";
inline constexpr const char* chk_glyph_forms = "chk_glyph_forms";
inline constexpr const char* chk_punct = "chk_punct";
inline constexpr const char* lbl_forms_hint = "lbl_forms_hint";

// std::to_array takes the length from the list, so a new widget needs a constant above and an
// entry here, but no count. A constant without an entry still compiles, yet is_widget returns
// false for it. There are 68 of each. The order does not matter to the lookup, and the views stay
// valid because string literals live as long as the program.
inline constexpr auto WIDGETS = std::to_array<std::string_view>({
    btn_folder, btn_clear,   chk_only,   btn_apply,    btn_undo,     btn_redo,     btn_save,    btn_export, lbl_mode_badge,
    log_area,   lst_pages,   lbl_legend, canvas,       btn_zoom_fit, btn_zoom_100, btn_zoom_150, lbl_zoom,
    lbl_hint,   lbl_cursor,  side_canvas, side_panels, f_page,       lbl_page,     txt_issues,  btn_prev,
    btn_next,   f_dialogue,  lst_texts,  _tbox_frame,  txt_dialogue, f_mode,       f_shape,     chk_tail,
    lbl_adj,    sp_adj,      lbl_lw,     sp_lw,        lbl_tailw,    sp_tailw,     lbl_count,   sp_count,
    btn_fill,   btn_line,    f_erase,    chk_autofill, btn_erase,    lbl_erase,    f_text,      cmb_font,
    btn_color,  btn_emph,    sp_size,    chk_auto,     f_textarea,   lbl_tinfo,    f_typeset,    chk_breaking,
    chk_kinsoku, sp_tcy_digits, chk_tcy_marks, sp_outline_width, btn_outline_color, sp_row_pitch, sp_col_pitch,
    cmb_fallback_font, chk_glyph_forms, chk_punct, lbl_forms_hint});

// ---- control variables (global Tk variables mirrored into the model) -----------
inline constexpr const char* var_only_flagged = "var_only_flagged";
// The var_ prefix is part of the value and keeps variables apart from widgets:
// is_variable(var_mode) is true, is_variable(f_mode) is false.
inline constexpr const char* var_mode = "var_mode";
inline constexpr const char* var_shape = "var_shape";
inline constexpr const char* var_tail = "var_tail";
inline constexpr const char* var_tailstyle = "var_tailstyle";
inline constexpr const char* var_adj = "var_adj";
inline constexpr const char* var_lw = "var_lw";
inline constexpr const char* var_tailw = "var_tailw";
inline constexpr const char* var_count = "var_count";
inline constexpr const char* var_autofill = "var_autofill";
inline constexpr const char* var_font = "var_font";
inline constexpr const char* var_bold = "var_bold";
inline constexpr const char* var_size = "var_size";
inline constexpr const char* var_auto = "var_auto";
inline constexpr const char* var_breaking = "var_breaking";
inline constexpr const char* var_kinsoku = "var_kinsoku";
inline constexpr const char* var_tcy_digits = "var_tcy_digits";
inline constexpr const char* var_tcy_marks = "var_tcy_marks";
inline constexpr const char* var_outline_width = "var_outline_width";
// The only colour among the variables. The text, emphasis, fill, line and erase colours have no
// var_ name; Snapshot keeps those five in its colors array.
inline constexpr const char* var_outline_color = "var_outline_color";
inline constexpr const char* var_row_pitch = "var_row_pitch";
inline constexpr const char* var_col_pitch = "var_col_pitch";
inline constexpr const char* var_fallback_font = "var_fallback_font";
inline constexpr const char* var_glyph_forms = "var_glyph_forms";
inline constexpr const char* var_punct = "var_punct";

// Holds 25 names, one for each var_ constant. A new variable must be entered by hand, otherwise
// is_variable returns false for it although code using the constant compiles.
inline constexpr auto VARIABLES = std::to_array<std::string_view>({
    var_only_flagged, var_mode,     var_shape, var_tail,     var_tailstyle, var_adj,  var_lw,
    var_tailw,        var_count,    var_autofill, var_font,  var_bold,      var_size, var_auto,
    var_breaking,     var_kinsoku,  var_tcy_digits, var_tcy_marks, var_outline_width, var_outline_color,
    var_row_pitch,    var_col_pitch, var_fallback_font, var_glyph_forms, var_punct});

// ---- handlers (Tcl commands ::orinaka::<name> that call the model) ------------
inline constexpr const char* on_pick_folder = "on_pick_folder";
// The value is the bare name, without the Tcl namespace: is_handler("on_undo") is true,
// is_handler("::orinaka::on_undo") is false.
inline constexpr const char* on_clear_session = "on_clear_session";
inline constexpr const char* apply_page_filter = "apply_page_filter";
inline constexpr const char* on_pick_page = "on_pick_page";
inline constexpr const char* go = "go";
inline constexpr const char* on_save = "on_save";
inline constexpr const char* on_export = "on_export";
inline constexpr const char* set_zoom = "set_zoom";
inline constexpr const char* schedule_fit = "schedule_fit";
inline constexpr const char* on_hover = "on_hover";
inline constexpr const char* _on_close = "_on_close";
inline constexpr const char* _show_mode_help = "_show_mode_help";
inline constexpr const char* on_apply = "on_apply";
inline constexpr const char* on_undo = "on_undo";
inline constexpr const char* on_redo = "on_redo";
inline constexpr const char* on_double = "on_double";
inline constexpr const char* on_press = "on_press";
inline constexpr const char* on_motion = "on_motion";
inline constexpr const char* on_release = "on_release";
inline constexpr const char* nudge = "nudge";
inline constexpr const char* nudge_text = "nudge_text";
// _on_undo_key and on_undo are two handlers with an entry each in HANDLERS, so the handler table
// needs both. The same holds for _on_redo_key and on_redo.
inline constexpr const char* _on_undo_key = "_on_undo_key";
inline constexpr const char* _on_redo_key = "_on_redo_key";
inline constexpr const char* on_pick_text = "on_pick_text";
inline constexpr const char* on_dialogue_key = "on_dialogue_key";
// on_dialogue_key is the beginning of this name; comparing whole strings keeps the two apart.
inline constexpr const char* on_dialogue_key_release = "on_dialogue_key_release";
inline constexpr const char* on_mode_change = "on_mode_change";
inline constexpr const char* on_shape_change = "on_shape_change";
inline constexpr const char* on_tail_toggle = "on_tail_toggle";
inline constexpr const char* on_tail_style_change = "on_tail_style_change";
inline constexpr const char* on_shape_param = "on_shape_param";
inline constexpr const char* on_pick_fill = "on_pick_fill";
inline constexpr const char* on_pick_line = "on_pick_line";
inline constexpr const char* on_autofill_toggle = "on_autofill_toggle";
inline constexpr const char* on_pick_erase = "on_pick_erase";
inline constexpr const char* on_pick_font = "on_pick_font";
inline constexpr const char* on_pick_color = "on_pick_color";
inline constexpr const char* on_pick_emph_color = "on_pick_emph_color";
inline constexpr const char* on_size_change = "on_size_change";
inline constexpr const char* on_auto_size_toggle = "on_auto_size_toggle";
inline constexpr const char* on_typeset_change = "on_typeset_change";
inline constexpr const char* on_pick_outline_color = "on_pick_outline_color";
// The 43 handler names stand in another order in the array below, so look for an entry by name,
// not by position.
inline constexpr const char* on_pick_fallback_font = "on_pick_fallback_font";

// Every handler: the Tk side's handler table must hold each one, and start-up
// fails naming the first one it lacks.
inline constexpr auto HANDLERS = std::to_array<std::string_view>({
    on_pick_folder, on_clear_session, apply_page_filter, on_pick_page, go, on_save, on_export, set_zoom, schedule_fit,
    on_hover, _on_close, _show_mode_help, on_apply, on_double, on_press, on_motion, on_release, nudge, nudge_text,
    on_mode_change, on_shape_change, on_size_change, on_auto_size_toggle, on_undo, on_redo, _on_undo_key,
    _on_redo_key, on_pick_text, on_dialogue_key, on_dialogue_key_release, on_tail_toggle, on_tail_style_change,
    on_shape_param, on_pick_fill, on_pick_line, on_autofill_toggle, on_pick_erase, on_pick_font, on_pick_color,
    on_pick_emph_color, on_typeset_change, on_pick_outline_color, on_pick_fallback_font});
// Frames that come and go by mode (View::show_panel).
inline constexpr auto PANELS = std::to_array<std::string_view>({f_shape, f_erase, f_text, f_textarea, f_typeset});

namespace detail {
// A linear search. N is deduced from the array, so one function serves the four lists with their
// different lengths. It has to be constexpr because the assertion below runs it, through
// is_widget, at compile time.
template <size_t N>
constexpr bool listed(const std::array<std::string_view, N>& names, std::string_view name) {
  // Comparing string views compares length and characters, not addresses, so a name put together
  // at run time matches like the constant itself. Case counts: "Canvas" is not "canvas".
  for (std::string_view n : names)
    if (n == name) return true;
  // Reached for an unknown name and also for an empty one, since no entry is empty.
  return false;
}
}  // namespace detail

// True for a widget, a variable, a panel or a handler of the window.
constexpr bool is_widget(std::string_view name) { return detail::listed(WIDGETS, name); }
constexpr bool is_variable(std::string_view name) { return detail::listed(VARIABLES, name); }
// Panels are the one group that overlaps another: a panel is also a widget, but btn_save is a
// widget and not a panel.
constexpr bool is_panel(std::string_view name) { return detail::listed(PANELS, name); }
constexpr bool is_handler(std::string_view name) { return detail::listed(HANDLERS, name); }

// The compiler runs this lambda, called by the closing parentheses, in each source file that
// includes the header. A frame added to PANELS but not to WIDGETS makes it return false, so the
// mistake stops the build instead of showing up as a refused name at run time.
static_assert([] {
  for (std::string_view p : PANELS)
    if (!is_widget(p)) return false;
  return true;
}(), "every panel is a widget");

// What the window says of a name it does not have (std::out_of_range), the
// same from the Tk view and from the test fakes.
inline std::string no_widget(std::string_view name) {
  // A view need not end in a zero byte, so the name is copied by its length into a std::string,
  // which also gives + a string to join to. For "btn_sav" the result is "no widget named btn_sav
  // in the window".
  return "no widget named " + std::string(name) + " in the window";
}
// Only builds the text, as its two neighbours do; throwing is left to the caller.
inline std::string no_variable(std::string_view name) {
  return "no control variable named " + std::string(name) + " in the window";
}
// Has its own wording because a name can be a widget and still fail here: f_mode passes is_widget
// but not is_panel.
inline std::string no_panel(std::string_view name) {
  return "no panel named " + std::string(name) + " in the window";
}

}  // namespace velmora::ui
