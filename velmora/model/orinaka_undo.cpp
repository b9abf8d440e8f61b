// Undo and redo: the snapshot of the page's editing state, and the steps the
// editing handlers push.
#include <charconv>

#include "velmora/model/history.h"
#include "velmora/model/orinaka.h"
#include "velmora/model/ui_names.h"

namespace velmora {

// Captures the page's editing state and puts it back for undo and redo. Handlers call _push before
// a change, or _push_pending with the snapshot saved at the mouse press; on_undo and on_redo give
// the current state to the history functions, and take_history_move restores the one they return.
// _snapshot and _restore mirror each other, so a new setting has to be added to both, or undo will
// leave it as it is.
Snapshot Orinaka::_snapshot() {
  Snapshot s;
  // A copy of the list, not the shared pointer, so later edits cannot alter a stored step.
  s.edits = *page.edits;
  s.editing_idx = page.editing_idx;
  s.region = page.region;  // box and tail are values; the mask is shared
  s.text = _dialogue_text();
  s.mode = mode();
  s.shape = _selected_shape();
  s.shape_mem = bubble.shape_mem;
  s.tail_on = ticked(ui::var_tail);
  s.tail_style = control(ui::var_tailstyle);
  s.tailw = _safe_get(ui::var_tailw, 26);
  s.lw = _safe_get(ui::var_lw, 3);
  s.adj = _safe_get(ui::var_adj, 0.28);
  s.count = _safe_get(ui::var_count, 0);
  s.auto_size = _safe_get(ui::var_auto, 1) != 0;
  s.size = _safe_get(ui::var_size, 20);
  s.bold = _safe_get(ui::var_bold, 0) != 0;
  // A control's text as the user left it (undo gives back what was typed); the
  // fallback face, which has no text of its own, as its value.
  for (const LetteringField& f : lettering_options())
    s.options[f.key] = _option_has_text(f) ? Json(control(f.control.var)) : _option_value(f);
  s.autofill = _safe_get(ui::var_autofill, 1) != 0;
  // The order text, emphasis, fill, line, erase is a contract: _restore reads these back by
  // position.
  s.colors = {style.text_color, style.emph_color, bubble.fill_color, bubble.line_color, style.erase_color};
  s.layout = bubble.layout;
  return s;
}

void Orinaka::_push(const std::string& tag) {
  // A callable is passed rather than a finished snapshot, so push_step takes it itself.
  push_step(hist, tag, [this] { return _snapshot(); });
  _update_undo_redo_buttons();
}

void Orinaka::_push_pending(const std::string& tag) {
  // By the time a drag ends the region has already changed, so the step must come from the press
  // snapshot.
  push_pending(hist, tag);
  _update_undo_redo_buttons();
}

namespace {

std::string number_text(double v) {
  char buf[32];
  // Writes the shortest text that reads back as the same number, whatever the locale: 26.0 gives
  // "26" and 0.28 gives "0.28". That form takes at most 24 characters, so 32 are enough.
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

}  // namespace

void Orinaka::take_history_move(const HistoryMove& m) {
  if (m.restore) {
    _restore(*m.restore);
    // Set even if the restored state happens to match the saved files.
    page.dirty = true;
  }
  _update_undo_redo_buttons();
  log(m.log_line);
}

// The present state is handed over too, so that the opposite move can return to it.
void Orinaka::on_undo() { take_history_move(undo_step(hist, _snapshot())); }

void Orinaka::on_redo() { take_history_move(redo_step(hist, _snapshot())); }

bool Orinaka::_on_undo_key(bool dialogue_has_focus) {
  if (dialogue_has_focus) return false;  // the text box undoes its own typing
  on_undo();
  return true;
}

bool Orinaka::_on_redo_key(bool dialogue_has_focus) {
  if (dialogue_has_focus) return false;
  on_redo();
  return true;
}

void Orinaka::_restore(const Snapshot& s) {
  *page.edits = s.edits;  // the page's one list object keeps its identity
  page.editing_idx = s.editing_idx;
  put_control(ui::var_shape, s.shape);
  bubble.shape_mem = s.shape_mem;
  // Runs before the other controls are written, so the snapshot's values have the last word over
  // whatever the shape change sets.
  on_shape_change(false, true);
  put_control(ui::var_tail, s.tail_on ? "1" : "0");
  put_control(ui::var_tailstyle, s.tail_style);
  put_control(ui::var_tailw, number_text(s.tailw));
  put_control(ui::var_lw, number_text(s.lw));
  put_control(ui::var_count, number_text(s.count));
  put_control(ui::var_adj, number_text(s.adj));
  // The cached numbers are set along with the texts, so no value from before the undo lingers.
  _numcache["tailw"] = s.tailw;
  _numcache["lw"] = s.lw;
  _numcache["adj"] = s.adj;
  _numcache["count"] = s.count;
  put_control(ui::var_auto, s.auto_size ? "1" : "0");
  put_control(ui::var_size, number_text(s.size));
  put_control(ui::var_bold, s.bold ? "1" : "0");
  for (const LetteringField& f : lettering_options()) {
    auto it = s.options.find(f.key);
    // An option the snapshot does not hold keeps its present value.
    if (it == s.options.end()) continue;
    if (!_option_has_text(f)) {
      _put_option(f, it->second);
      continue;
    }
    const std::string text = it->second.is_string() ? it->second.get<std::string>() : std::string();
    put_control(f.control.var, text);
    if (f.control.kind == ControlKind::Swatch) _swatch(f.control.widget, colour_of(option_from_control(f, text)));
  }
  put_control(ui::var_autofill, s.autofill ? "1" : "0");
  style.text_color = s.colors[0];
  style.emph_color = s.colors[1];
  bubble.fill_color = s.colors[2];
  bubble.line_color = s.colors[3];
  _swatch(ui::btn_color, style.text_color);
  _swatch(ui::btn_emph, style.emph_color);
  _swatch(ui::btn_fill, bubble.fill_color);
  _swatch(ui::btn_line, bubble.line_color);
  // The stored colour is put back as it was, not sampled again; autofill only chooses the label.
  set_erase_color(s.colors[4], s.autofill);
  _set_text_layout(s.layout.text_scale_x, s.layout.text_scale_y, s.layout.text_dx, s.layout.text_dy, false);
  set_dialogue(s.text);
  // The mode's panels come first, with no region to drop; then the region.
  page.region.reset();
  put_control(ui::var_mode, mode_look(s.mode).name);
  on_mode_change(true);
  page.region = s.region;
  // The cached bubble data belonged to the region just replaced.
  page.bubble = BubbleCache{};
  view_.set_text(ui::btn_apply, page.editing_idx ? "✅ 置き換え" : APPLY_LABEL);
  // Needs the restored list and index: the record being changed is left out of the committed
  // image.
  rebuild_committed(page.editing_idx);
  _store_page_edits();
  _refresh_text_list(false);
  _update_page_label();
  render_preview();
}

void Orinaka::_update_undo_redo_buttons() {
  // Called after each push or move, since the buttons reflect nothing but whether the two stacks
  // are empty.
  view_.set_enabled(ui::btn_undo, !hist.history.empty());
  view_.set_enabled(ui::btn_redo, !hist.redo_stack.empty());
}

}  // namespace velmora
