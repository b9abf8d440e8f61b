#include "velmora/tk/editor.h"

#include <charconv>
#include <cstdio>
#include <stdexcept>

#include "velmora/model/ui_names.h"
#include "velmora/model/window_look.h"

namespace velmora::tk {
namespace {

int int_arg(const TkHost::Args& a, size_t i) {
  int v = 0;
  if (i >= a.size()) throw std::invalid_argument("missing whole-number argument");
  auto r = std::from_chars(a[i].data(), a[i].data() + a[i].size(), v);
  if (r.ec != std::errc() || r.ptr != a[i].data() + a[i].size())
    throw std::invalid_argument("not a whole number: " + a[i]);
  return v;
}

double real_arg(const TkHost::Args& a, size_t i) {
  double v = 0;
  if (i >= a.size()) throw std::invalid_argument("missing number argument");
  auto r = std::from_chars(a[i].data(), a[i].data() + a[i].size(), v);
  if (r.ec != std::errc() || r.ptr != a[i].data() + a[i].size())
    throw std::invalid_argument("not a number: " + a[i]);
  return v;
}

// The model's values the window shows when it opens; the one place the Tk
// side reads model fields directly.
SwatchColors swatch_colors(const Orinaka& m) {
  return {m.bubble.fill_color, m.bubble.line_color, m.style.erase_color, m.style.text_color, m.style.emph_color};
}

}  // namespace

TkEditor::TkEditor(TkHost& host, CommandLine options, std::string settings_file)
    : host_(host),
      view_(host),
      dialogs_(host),
      scheduler_(host),
      model_(std::make_unique<Orinaka>(view_, dialogs_, scheduler_, std::move(options), std::move(settings_file))),
      handlers_(host, [this](const std::string& name, const std::string& reason) { report_failure(name, reason); }) {
  scheduler_.report_failures_to([this](const std::string& reason) { report_failure("timer", reason); });
  make_handlers();  // before the widgets, which take their commands from the table
  handlers_.check_complete();
  window_ = std::make_unique<MainWindow>(host_, view_, handlers_, model_->controls(), swatch_colors(*model_));
  window_->setup_ui();
  mirror_controls();
  bind_canvas_and_keys();
  host_.call({"wm", "protocol", ".", "WM_DELETE_WINDOW", window_->handler(ui::_on_close)});
}

TkEditor::~TkEditor() {
  // Nothing in Tcl may call into the model once it is gone (the handler
  // table deletes its own commands).
  host_.clear_write_handlers();
  try {
    if (host_.main_window_alive()) host_.call({"wm", "protocol", ".", "WM_DELETE_WINDOW", ""});
  } catch (...) {
  }
}

void TkEditor::report_failure(const std::string& where, const std::string& reason) {
  std::fprintf(stderr, "velmora: %s failed: %s\n", where.c_str(), reason.c_str());
  model_->log("⚠️ " + reason);
}

void TkEditor::start() { model_->start(); }

void TkEditor::make_handlers() {
  Orinaka& m = *model_;
  using Args = HandlerTable::Args;
  HandlerTable& h = handlers_;

  h.add(ui::on_pick_folder, [&m](const Args&) { m.on_pick_folder(); });
  h.add(ui::on_clear_session, [&m](const Args&) { m.on_clear_session(); });
  h.add(ui::apply_page_filter, [&m](const Args&) { m.apply_page_filter(false); });
  h.add(ui::on_pick_page, [&m](const Args&) { m.on_pick_page(); });
  h.add(ui::go, [&m](const Args& a) { m.go(int_arg(a, 0)); });
  h.add(ui::on_save, [&m](const Args&) { m.on_save(); });
  h.add(ui::on_export, [&m](const Args&) { m.on_export(); });
  h.add(ui::set_zoom, [&m](const Args& a) {
    if (!a.empty() && a[0] == "fit")
      m.set_zoom(std::nullopt);
    else
      m.set_zoom(real_arg(a, 0));
  });
  h.add(ui::schedule_fit, [&m](const Args&) { m.schedule_fit(); });
  h.add(ui::on_hover, [&m](const Args& a) { m.on_hover(real_arg(a, 0), real_arg(a, 1)); });
  h.add(ui::_on_close, [this, &m](const Args&) {
    // A close request that comes while a question is open (the question's
    // handler still runs underneath) is not taken: closing then would pull the
    // window away from that handler. The user closes once it is answered.
    if (dialogs_.waiting()) return;
    if (m._on_close()) host_.call({"destroy", "."});
  });
  h.add(ui::_show_mode_help, [this](const Args&) { window_->_show_mode_help(); });

  // The region: the canvas's pointer events (window coordinates) and the apply button.
  h.add(ui::on_apply, [&m](const Args&) { m.on_apply(); });
  h.add(ui::on_press, [&m](const Args& a) { m._press(real_arg(a, 0), real_arg(a, 1), int_arg(a, 2) != 0); });
  h.add(ui::on_motion, [&m](const Args& a) { m.on_motion(real_arg(a, 0), real_arg(a, 1)); });
  h.add(ui::on_release, [&m](const Args& a) { m.on_release(real_arg(a, 0), real_arg(a, 1)); });
  h.add(ui::on_double, [&m](const Args& a) { m.on_double(real_arg(a, 0), real_arg(a, 1)); });
  // Arrow keys on the window: DX DY RESIZE CLASS-OF-THE-FOCUS. A key the
  // model takes goes no further.
  auto taken_stops = [](bool taken) { return taken ? Flow::stop : Flow::go_on; };
  h.add(ui::nudge, [&m, taken_stops](const Args& a) {
    return taken_stops(m.nudge(int_arg(a, 0), int_arg(a, 1), int_arg(a, 2) != 0, a.size() > 3 ? a[3] : ""));
  });
  h.add(ui::nudge_text, [&m, taken_stops](const Args& a) {
    return taken_stops(m.nudge_text(int_arg(a, 0), int_arg(a, 1), int_arg(a, 2) != 0, a.size() > 3 ? a[3] : ""));
  });
  // The mode and the shape panel, the size controls.
  h.add(ui::on_mode_change, [&m](const Args&) { m.on_mode_change(false); });
  h.add(ui::on_shape_change, [&m](const Args&) { m.on_shape_change(true, false); });
  h.add(ui::on_size_change, [&m](const Args&) { m.on_size_change(); });
  h.add(ui::on_auto_size_toggle, [&m](const Args&) { m.on_auto_size_toggle(); });
  h.add(ui::on_typeset_change, [&m](const Args&) { m.on_typeset_change(); });
  h.add(ui::on_pick_outline_color, [&m](const Args&) { m.on_pick_outline_color(); });
  h.add(ui::on_pick_fallback_font, [&m](const Args& a) { m.on_pick_fallback_font(int_arg(a, 0)); });
  h.add(ui::on_shape_param, [&m](const Args&) { m.on_shape_param(); });
  h.add(ui::on_tail_toggle, [&m](const Args&) { m.on_tail_toggle(); });
  h.add(ui::on_tail_style_change, [&m](const Args&) { m.on_tail_style_change(); });

  // Undo and redo: the buttons, and the keys unless the dialogue box has the focus.
  h.add(ui::on_undo, [&m](const Args&) { m.on_undo(); });
  h.add(ui::on_redo, [&m](const Args&) { m.on_redo(); });
  auto in_dialogue = [this](const Args& a) { return !a.empty() && a[0] == view_.path(ui::txt_dialogue); };
  h.add(ui::_on_undo_key, [&m, taken_stops, in_dialogue](const Args& a) { return taken_stops(m._on_undo_key(in_dialogue(a))); });
  h.add(ui::_on_redo_key, [&m, taken_stops, in_dialogue](const Args& a) { return taken_stops(m._on_redo_key(in_dialogue(a))); });

  // The dialogue list and box.
  h.add(ui::on_pick_text, [&m](const Args&) { m.on_pick_text(); });
  h.add(ui::on_dialogue_key, [&m](const Args&) { m.on_dialogue_key(); });
  h.add(ui::on_dialogue_key_release, [&m](const Args&) { m.on_dialogue_key_release(); });

  // Colours and fonts.
  h.add(ui::on_pick_color, [&m](const Args&) { m.on_pick_color(); });
  h.add(ui::on_pick_emph_color, [&m](const Args&) { m.on_pick_emph_color(); });
  h.add(ui::on_pick_fill, [&m](const Args&) { m.on_pick_fill(); });
  h.add(ui::on_pick_line, [&m](const Args&) { m.on_pick_line(); });
  h.add(ui::on_pick_erase, [&m](const Args&) { m.on_pick_erase(); });
  h.add(ui::on_autofill_toggle, [&m](const Args&) { m.on_autofill_toggle(); });
  h.add(ui::on_pick_font, [&m](const Args& a) { m.on_pick_font(int_arg(a, 0)); });
}

void TkEditor::mirror_controls() {
  Orinaka& m = *model_;
  for (const auto& [var, value] : m.controls()) {
    (void)value;
    std::string name = var;
    host_.on_write(name, [&m, name](const std::string& v) { m.set_control(name, v); });
  }
}

void TkEditor::bind_canvas_and_keys() {
  auto bind = [this](const std::string& tag, const std::string& event, const char* name,
                     const std::vector<std::string>& args) {
    std::string cmd = window_->handler(name, args);
    if (!cmd.empty()) host_.call({"bind", tag, event, cmd});
  };
  const std::string& canvas = view_.path(ui::canvas);
  const std::string opt = OPT_MOD;
  bind(canvas, "<Double-Button-1>", ui::on_double, {"%x", "%y"});
  bind(canvas, "<ButtonPress-1>", ui::on_press, {"%x", "%y", "0"});
  bind(canvas, "<" + opt + "-ButtonPress-1>", ui::on_press, {"%x", "%y", "1"});
  bind(canvas, "<B1-Motion>", ui::on_motion, {"%x", "%y"});
  bind(canvas, "<" + opt + "-B1-Motion>", ui::on_motion, {"%x", "%y"});
  bind(canvas, "<ButtonRelease-1>", ui::on_release, {"%x", "%y"});
  bind(canvas, "<" + opt + "-ButtonRelease-1>", ui::on_release, {"%x", "%y"});
  bind(canvas, "<Motion>", ui::on_hover, {"%x", "%y"});
  bind(canvas, "<Configure>", ui::schedule_fit, {});

  // Keys fire wherever the focus is; the class of the focus widget goes along
  // so the handler can ignore keys meant for a text, entry or list.
  const std::string focus_class = "[winfo class %W]";
  const std::pair<const char*, std::pair<const char*, const char*>> arrows[] = {
      {"Left", {"-1", "0"}}, {"Right", {"1", "0"}}, {"Up", {"0", "-1"}}, {"Down", {"0", "1"}}};
  for (const auto& [key, d] : arrows) {
    bind(".", std::string("<") + key + ">", ui::nudge, {d.first, d.second, "0", focus_class});
    bind(".", std::string("<Shift-") + key + ">", ui::nudge, {d.first, d.second, "1", focus_class});
    bind(".", "<" + opt + "-" + key + ">", ui::nudge_text, {d.first, d.second, "0", focus_class});
    bind(".", "<" + opt + "-Shift-" + key + ">", ui::nudge_text, {d.first, d.second, "1", focus_class});
  }
  // The undo keys go with the path of the focus widget: the dialogue box keeps its own.
  for (const char* seq : undo_key_sequences()) bind(".", seq, ui::_on_undo_key, {"%W"});
  for (const char* seq : redo_key_sequences()) bind(".", seq, ui::_on_redo_key, {"%W"});
}

}  // namespace velmora::tk
